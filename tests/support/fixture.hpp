#pragma once
// Every case starts from a clean state: all modules reset, a fresh memory console (colour
// unless the case says otherwise) and an empty scripted keyboard installed.
#include <gtest/gtest.h>

#include "platform/memory_console.hpp"
#include "platform/scripted_keyboard.hpp"

namespace quaridex::testing {

// Resets the state of every module of every layer.
void reset_all_modules();

class QuaridexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  platform::MemoryConsole console_;
  platform::ScriptedKeyboard keys_;
};

}  // namespace quaridex::testing
