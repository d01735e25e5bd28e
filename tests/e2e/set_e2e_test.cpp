// The real quaridex on a set of volumes, opened by the set's name: a word only the last
// volume holds, the context window across a volume's edge and the viewer scrolling across
// it both ways; and on a set built by quaridex-base build --volumes, the rows and total that
// find gives over the set, a line number past 99,999 shown by its last five digits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

const std::string kProgram = std::string(QUARIDEX_BINARY_DIR) + "/quaridex";
const std::string kTool = std::string(QUARIDEX_BINARY_DIR) + "/quaridex-base";

std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  ::pclose(pipe);
  return lines;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Volumes of 30, 25 and 20 lines (set lines 1-30, 31-55, 56-75); "edge" begins the second
// volume, "omega" stands on the last volume's line 3 only (set line 58).
constexpr int kVolumeLines[] = {30, 25, 20};

std::string set_line(int volume, int n, int through) {
  const std::string where = " line " + std::to_string(n) + " of volume " + std::to_string(volume) + ", " +
                            std::to_string(through) + " through the set";
  if (volume == 2 && n == 1) return "edge opens" + where;
  if (volume == 3 && n == 3) return "omega on" + where;
  return "text on" + where;
}

// What the context window's body shows from `first` on, on its first `rows` rows: the
// lines, and blanks past the end.
bool body_shows(TmuxSession& tmux, const std::vector<std::string>& lines, int first, int rows = 11) {
  const TerminalGrid grid = tmux.capture_grid();
  for (int row = 0; row < rows; ++row) {
    const std::size_t n = static_cast<std::size_t>(first + row);
    const std::string expected = n <= lines.size() ? lines[n - 1] : "";
    if (trimmed(grid.text_at(2, 12 + row, 72)) != expected) return false;
  }
  return true;
}

TEST(SetEndToEnd, TheProgramBrowsesASetAsOneTextAcrossItsVolumesEdges) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScopedTempDir dir;
  std::vector<std::string> lines;
  std::string listing = "# volume and the line of the source it starts at\n";
  for (int v = 1; v <= 3; ++v) {
    std::string source;
    for (int n = 1; n <= kVolumeLines[v - 1]; ++n) {
      lines.push_back(set_line(v, n, static_cast<int>(lines.size()) + 1));
      source += lines.back() + "\n";
    }
    const std::string volume = "SET" + std::to_string(v);
    dir.write(volume + ".src", source);
    const std::string build =
        "cd '" + dir.path().string() + "' && '" + kTool + "' build -q " + volume + ".src " + volume;
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    listing += volume + " " + std::to_string(lines.size() - kVolumeLines[v - 1] + 1) + "\n";
  }
  dir.write("SET.volumes", listing);

  TmuxSession tmux(TmuxOptions{.command = "'" + kProgram + "' SET", .working_directory = dir.path().string()});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.wait_for_text("SEARCHED WORD")) << tmux.capture_text();

  // A word only the last volume holds: its row names its line through the set.
  tmux.send_text("omega");
  tmux.send_keys({"Enter"});
  const std::string omega_row = "1    58    omega on line 3 of volume 3,";
  ASSERT_TRUE(tmux.wait_until([&] { return tmux.capture_grid().text_at(36, 5, 39) == omega_row; }))
      << tmux.capture_text();
  EXPECT_EQ(tmux.capture_grid().text_at(53, 3, 19), "=   1 <R>estart    ");
  EXPECT_EQ(trimmed(tmux.capture_grid().text_at(36, 6, 39)), "") << "one row";
  tmux.send_text("q");

  // The hit on the second volume's first line: the first volume's last five lines above it.
  tmux.send_text("edge");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("=   1 <R>estart")) << tmux.capture_text();
  tmux.send_keys({"Enter"});
  EXPECT_TRUE(tmux.wait_for_text("<E>nter, <S>elect, <V>iew")) << tmux.capture_text();
  // The prompt stands over the body's last three rows.
  EXPECT_TRUE(tmux.wait_until([&] { return body_shows(tmux, lines, 26, 8); })) << tmux.capture_text();

  // The viewer: up into the first volume, then down again into the second.
  tmux.send_text("v");
  for (int i = 0; i < 11; ++i) tmux.send_keys({"Up"});
  EXPECT_TRUE(tmux.wait_until([&] { return body_shows(tmux, lines, 20); })) << tmux.capture_text();
  for (int i = 0; i < 26; ++i) tmux.send_keys({"Down"});
  EXPECT_TRUE(tmux.wait_until([&] { return body_shows(tmux, lines, 36); })) << tmux.capture_text();
  // On across the second edge to the set's last line, where Down stops.
  for (int i = 0; i < 40; ++i) tmux.send_keys({"Down"});
  EXPECT_TRUE(tmux.wait_until([&] { return body_shows(tmux, lines, 65); })) << tmux.capture_text();

  tmux.send_keys({"Enter"});
  tmux.send_text("e");
  tmux.send_text("Q");
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_for_exit(), 0);
}

// The value of "key": in a line of find --json, as its digits or its string's characters.
std::string json_field(const std::string& line, const std::string& key) {
  const std::string tag = "\"" + key + "\":";
  std::size_t at = line.find(tag);
  if (at == std::string::npos) return "";
  at += tag.size();
  if (line[at] == '"') {
    const std::size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  const std::size_t end = line.find_first_of(",}", at);
  return line.substr(at, end - at);
}

TEST(SetEndToEnd, TheRowsAndTotalOfASetBuiltInVolumesAreThoseFindGives) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  ScopedTempDir dir;
  // A rare word near the start and on the last line, far past line 99,999 of the set.
  const std::string text = concordance_text(23, 120000);
  const std::size_t tenth_line = [&] {
    std::size_t at = 0;
    for (int n = 0; n < 10; ++n) at = text.find('\n', at) + 1;
    return at;
  }();
  dir.write("source.txt", text.substr(0, tenth_line) + "a quokka near the start\n" + text.substr(tenth_line) +
                              "the last quokka of all\n");
  const std::string in_folder = "cd '" + dir.path().string() + "' && '" + kTool + "' ";
  ASSERT_EQ(std::system((in_folder + "build --volumes -q source.txt V").c_str()), 0);
  const std::vector<std::string> rows = output_lines(in_folder + "find --json V quokka");
  ASSERT_EQ(rows.size(), 3u) << "two rows and the total";
  ASSERT_GT(std::stoi(json_field(rows[1], "set_line")), 99999) << "the last row is past line 99,999";
  ASSERT_NE(json_field(rows[1], "volume"), "V1");

  TmuxSession tmux(TmuxOptions{.command = "'" + kProgram + "' V.volumes", .working_directory = dir.path().string()});
  ASSERT_TRUE(tmux.started()) << tmux.error();
  ASSERT_TRUE(tmux.wait_for_text("SEARCHED WORD")) << tmux.capture_text();
  tmux.send_text("quokka");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("=   2 <R>estart")) << tmux.capture_text();
  const TerminalGrid grid = tmux.capture_grid();
  for (int i = 0; i < 2; ++i) {
    const std::string& row = rows[static_cast<std::size_t>(i)];
    const int set_line = std::stoi(json_field(row, "set_line"));
    char line_field[16];
    std::snprintf(line_field, sizeof line_field, set_line > 99999 ? "%05d" : "%d", set_line % 100000);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%-5s%-6s%-28s", json_field(row, "id").c_str(), line_field,
                  json_field(row, "excerpt").c_str());
    EXPECT_EQ(grid.text_at(36, 5 + i, 39), expected) << "row " << i + 1;
  }
  // The context of the last row is the set's last lines: its line, and nothing after it.
  tmux.send_keys({"Down", "Enter"});
  ASSERT_TRUE(tmux.wait_for_text("<E>nter, <S>elect, <V>iew")) << tmux.capture_text();
  const TerminalGrid context = tmux.capture_grid();
  EXPECT_EQ(trimmed(context.text_at(2, 17, 72)), json_field(rows[1], "text"));
  EXPECT_EQ(trimmed(context.text_at(2, 18, 72)), "") << "past the set's last line";
  tmux.send_text("e");
  tmux.send_text("Q");
  tmux.send_keys({"Enter"});
  EXPECT_EQ(tmux.wait_for_exit(), 0);
}

}  // namespace
}  // namespace quaridex::testing
