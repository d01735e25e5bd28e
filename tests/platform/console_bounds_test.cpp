// The console's own bounds check, built into the fuzzers and the sanitizer build: every
// operation with a position off the 80x25 grid ends the process, naming it; the corners of
// the grid are positions like any other.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/memory_console.hpp"

namespace quaridex::platform {
namespace {

#ifdef QUARIDEX_CHECK_BOUNDS
// Carries the build's choice into ordinary code: the death test compiles either way and reports
// itself skipped where the check is absent.
constexpr bool kChecked = true;
#else
constexpr bool kChecked = false;
#endif

TEST(ConsoleBoundsDeathTest, OffTheGridEndsTheProcess) {
  if (!kChecked) GTEST_SKIP() << "built without QUARIDEX_CHECK_BOUNDS";
  // Each death statement then runs in a freshly started copy of the test program instead of a bare
  // fork, which stays sound when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* what;
    std::function<void(MemoryConsole&)> act;
    // A regular expression searched for in what the dying process writes to stderr: literal
    // parentheses need their backslashes, and the beginning of a message is enough.
    const char* message;
  };
  // The off-grid positions miss by one, which catches an off-by-one limit: 81 for 80, 26 for 25, 0
  // for 1. In the last row both corners lie on the grid, but left 10 is past right 5.
  const Row rows[] = {
      {"cell written right of column 80",
       [](MemoryConsole& c) {
         c.set_cell(81, 1, Cell{'x', 7});
       },
       "a cell written at \\(81, 1\\), off the 80x25 screen"},
      {"cell written in column 0",
       [](MemoryConsole& c) {
         c.set_cell(0, 5, Cell{'x', 7});
       },
       "a cell written at \\(0, 5\\)"},
      {"cell written below row 25",
       [](MemoryConsole& c) {
         c.set_cell(1, 26, Cell{'x', 7});
       },
       "a cell written at \\(1, 26\\)"},
      {"cell read above row 1", [](MemoryConsole& c) { (void)c.cell(3, 0); }, "a cell read at \\(3, 0\\)"},
      {"cursor placed right of column 80", [](MemoryConsole& c) { c.set_cursor(81, 25); },
       "the cursor placed at \\(81, 25\\)"},
      {"cursor placed below row 25", [](MemoryConsole& c) { c.set_cursor(1, 26); }, "the cursor placed at \\(1, 26\\)"},
      {"scroll past the right side", [](MemoryConsole& c) { c.scroll_up(1, 1, 81, 25, 1, 7); },
       "a scroll up at \\(81, 25\\)"},
      {"scroll from row 0", [](MemoryConsole& c) { c.scroll_down(1, 0, 80, 25, 1, 7); }, "a scroll down at \\(1, 0\\)"},
      {"scroll of an upside-down rectangle", [](MemoryConsole& c) { c.scroll_up(10, 10, 5, 12, 1, 7); },
       "a scroll up from \\(10, 10\\) to \\(5, 12\\), an empty rectangle"},
  };
  for (const Row& row : rows) {
    MemoryConsole console;
    // The action dies in the child process, so the loop goes on to the next row.
    EXPECT_DEATH(row.act(console), row.message) << row.what;
  }
}

TEST(ConsoleBounds, TheCornersAreOnTheGrid) {
  MemoryConsole console;
  for (const auto& [column, row] : {std::pair{1, 1}, {80, 1}, {1, 25}, {80, 25}}) {
    console.set_cell(column, row, Cell{'#', 0x17});
    console.set_cursor(column, row);
    EXPECT_EQ(console.cell(column, row), (Cell{'#', 0x17})) << column << "," << row;
  }
  // The '#' at (80, 25) moves up to row 24 and a blank in 0x07 takes its place. The second call's
  // corners coincide: a single cell is not an empty rectangle.
  console.scroll_up(1, 1, 80, 25, 1, 0x07);
  console.scroll_down(80, 25, 80, 25, 0, 0x07);
  EXPECT_EQ(console.cell(80, 24), (Cell{'#', 0x17}));
  EXPECT_EQ(console.cell(80, 25), (Cell{' ', 0x07}));
}

}  // namespace
}  // namespace quaridex::platform
