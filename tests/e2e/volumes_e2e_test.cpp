// A volume of a set is a base as any other: the real quaridex opens the second volume of a
// text too large for one base and lists a query's rows as quaridex-base find lists them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

const std::string kProgram = std::string(QUARIDEX_BINARY_DIR) + "/quaridex";
const std::string kTool = std::string(QUARIDEX_BINARY_DIR) + "/quaridex-base";

// Runs a shell command and returns its standard output, one entry a line without the line feed.
// The buffer takes 255 characters at a time, so a longer line would come back as several entries.
// A pipe that cannot be opened gives an empty list, which the row count check of the test then
// catches.
std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  ::pclose(pipe);
  return lines;
}

TEST(VolumesEndToEnd, TheProgramOpensAVolumeAndListsWhatFindListsThere) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScopedTempDir dir;
  dir.write("source.txt", concordance_text(23, 52000));
  const std::string in_folder = "cd '" + dir.path().string() + "' && '" + kTool + "' ";
  ASSERT_EQ(std::system((in_folder + "build --volumes -q source.txt V").c_str()), 0);
  const std::vector<std::string> rows = output_lines(in_folder + "find V2 zebra");
  // The loop below indexes rows 0 to 19, so the test has to stop here if there are fewer.
  ASSERT_GE(rows.size(), 20u);

  TmuxSession tmux(TmuxOptions{.command = "'" + kProgram + "' V2.TXT", .working_directory = dir.path().string()});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.wait_for_text("SEARCHED WORD")) << tmux.capture_text();
  tmux.send_text("zebra");
  tmux.send_keys({"Enter"});
  // The grid is captured once, so the first row must be on the screen before that.
  ASSERT_TRUE(tmux.wait_for_text(rows[0])) << tmux.capture_text();
  const TerminalGrid grid = tmux.capture_grid();
  // Row i stands on screen row 5 + i, in 39 columns from column 36, so rows[19] is on row 24.
  // Blanks that fill the field are cut before comparing.
  for (int i = 0; i < 20; ++i) {
    std::string shown = grid.text_at(36, 5 + i, 39);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(shown, rows[static_cast<std::size_t>(i)]) << "row " << i + 1;
  }
  // The list takes its key without Enter; the second one is typed as a line, and the program must
  // then end with status 0.
  tmux.send_text("q");
  tmux.send_text("Q");
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_for_exit(), 0);
}

}  // namespace
}  // namespace quaridex::testing
