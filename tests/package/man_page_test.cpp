// The manual pages as man shows them: rendered by man -l and by groff with every warning on,
// each page comes out without a complaint and with its query syntax readable.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::testing {
namespace {

const std::string kPages = QUARIDEX_SOURCE_DIR "/docs/man/";
constexpr const char* kPageNames[] = {"quaridex.1", "quaridex-base.1"};

TEST(ManPages, RenderWithoutWarnings) {
  ScopedTempDir dir;
  for (const char* name : kPageNames) {
    const std::string page = shell_quoted(kPages + name);
    const CommandRun man = run_command(dir, "MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings=w -l " + page);
    EXPECT_EQ(man.status, 0) << name;
    EXPECT_EQ(man.err, "") << name;
    EXPECT_NE(man.out.find("NAME"), std::string::npos) << name << " renders empty";
    const CommandRun groff = run_command(dir, "groff -man -Tutf8 -ww -z " + page);
    EXPECT_EQ(groff.status, 0) << name;
    EXPECT_EQ(groff.err, "") << name;
  }
}

// Operators of the query syntax stand apart, each between words; run together, as
// "(&|||!)", a reader cannot tell them from the brackets of the font requests around them.
TEST(ManPages, QueryOperatorsStandApart) {
  ScopedTempDir dir;
  for (const char* name : kPageNames) {
    const CommandRun man = run_command(dir, "MANWIDTH=80 LC_ALL=C.UTF-8 man -l " + shell_quoted(kPages + name));
    ASSERT_EQ(man.status, 0) << name;
    std::istringstream lines(man.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(std::regex_search(line, std::regex("[&|!][&|!]"))) << name << ": operators run together in\n"
                                                                      << line;
    }
    for (const char* op : {" & ", " | ", " ! "})
      EXPECT_NE(man.out.find(op), std::string::npos) << name << ": no '" << op << "'";
  }
}

// JSON keys and objects stay whole at any width: a reader copies them as they stand.
TEST(ManPages, JsonIsNeverBrokenAcrossLines) {
  ScopedTempDir dir;
  for (int width = 60; width <= 120; width += 4) {
    const CommandRun man = run_command(dir, "MANWIDTH=" + std::to_string(width) + " LC_ALL=C.UTF-8 man -l " +
                                                shell_quoted(kPages + "quaridex-base.1"));
    ASSERT_EQ(man.status, 0) << width;
    for (const char* object :
         {"{\"total\":N,\"made\":{...}}", "{\"word\":\"LIFE\",\"count\":12}", "{\"total\":words,\"occurrences\":N}"}) {
      EXPECT_NE(man.out.find(object), std::string::npos) << "at " << width << " columns: " << object;
    }
  }
}

}  // namespace
}  // namespace quaridex::testing
