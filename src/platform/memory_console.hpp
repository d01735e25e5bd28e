#pragma once
// The console for tests and for the command-line tool: the cells live in memory only.
#include "platform/console.hpp"

namespace quaridex::platform {

class MemoryConsole final : public Console {
 public:
  explicit MemoryConsole(bool colour = true) : colour_(colour) {}
  bool colour() const override { return colour_; }
  void set_colour(bool colour) { colour_ = colour; }
  void bell() override { ++bells_; }
  int bells() const { return bells_; }

 private:
  bool colour_;
  int bells_ = 0;
};

}  // namespace quaridex::platform
