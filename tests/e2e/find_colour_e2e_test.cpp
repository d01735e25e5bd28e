// quaridex-base find on a real terminal: the hit stands out in bold red there, and only
// there: never with NO_COLOR set, never when the output goes on to a pipe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

const std::string kTool = std::string(QUARIDEX_BINARY_DIR) + "/quaridex-base";

// The text of the screen's cells in colour or bold, each row's ended by '|', and whether all
// of them are bold red.
struct Coloured {
  std::string text;
  bool all_bold_red = true;
};

Coloured coloured_cells(const TerminalGrid& grid) {
  Coloured c;
  for (int row = 1; row <= grid.rows; ++row) {
    for (int column = 1; column <= grid.columns; ++column) {
      const TerminalCell& cell = grid.at(column, row);
      if (!cell.coloured() && !cell.bold) continue;
      c.text += cell.text;
      c.all_bold_red = c.all_bold_red && cell.bold && cell.foreground == kTerminalRed;
    }
    if (!c.text.empty() && c.text.back() != '|') c.text += '|';
  }
  return c;
}

class FindColour : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir_.write("source.txt", "The zebra stood still.\nNo stripes here.\nA Zebra and a zebra met\n");
    const std::string build = "cd '" + dir_.path().string() + "' && '" + kTool + "' build -q source.txt B";
    ASSERT_EQ(std::system(build.c_str()), 0);
  }

  TerminalGrid screen_of(const std::string& command, const TmuxOptions& extra = {}) {
    TmuxOptions options = extra;
    options.command = "'" + kTool + "' " + command + "; echo END";
    options.working_directory = dir_.path().string();
    TmuxSession tmux(options);
    EXPECT_TRUE(tmux.started()) << tmux.error();
    EXPECT_TRUE(tmux.wait_for_text("END")) << tmux.capture_text();
    return tmux.capture_grid();
  }

  ScopedTempDir dir_;
};

TEST_F(FindColour, TheHitIsBoldRedOnATerminalInEveryFormOfRow) {
  for (const std::string form : {"", " --kwic --width 60", " --source"}) {
    const TerminalGrid grid = screen_of("find B zebra" + form);
    const Coloured c = coloured_cells(grid);
    EXPECT_EQ(c.text, "zebra|Zebra|zebra|") << form;
    EXPECT_TRUE(c.all_bold_red) << form;
  }
  const Coloured phrase = coloured_cells(screen_of("find B '\"a zebra met\"'"));
  EXPECT_EQ(phrase.text, "a zebra met|");
}

TEST_F(FindColour, NeverWithNoColourInAPipeOrWhenToldNever) {
  TmuxOptions no_color;
  no_color.environment = {{"NO_COLOR", "1"}};
  EXPECT_EQ(coloured_cells(screen_of("find B zebra", no_color)).text, "");
  EXPECT_EQ(coloured_cells(screen_of("find B zebra | cat")).text, "");
  EXPECT_EQ(coloured_cells(screen_of("find B zebra --color=never")).text, "");
  // Asked for, colour comes even into a pipe.
  EXPECT_EQ(coloured_cells(screen_of("find B zebra --color=always | cat")).text, "zebra|Zebra|zebra|");
  EXPECT_EQ(coloured_cells(screen_of("find B zebra --color=always", no_color)).text, "zebra|Zebra|zebra|");
}

}  // namespace
}  // namespace quaridex::testing
