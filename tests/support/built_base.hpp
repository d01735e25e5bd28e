#pragma once
// A test case over a base that quaridex-base build makes from a source of the case's own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {

class BuiltBaseTest : public testing::QuaridexTest {
 protected:
  // Builds base B of the case's folder from `source`, which is kept in source_.
  void build(const std::string& source) {
    source_ = source;
    name_ = dir_.file("B");
    std::ostringstream out, err;
    ASSERT_EQ(run_build_command({dir_.write("source.txt", source), name_}, out, err), 0) << err.str();
  }

  testing::ScopedTempDir dir_;
  std::string name_;
  std::string source_;
};

}  // namespace quaridex::tools
