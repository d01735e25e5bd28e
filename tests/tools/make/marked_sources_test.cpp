// Columns of sources in UTF-16 and UTF-32, read through iconv, with and without a byte-order
// mark: each counts the bytes of its source line from 1, the mark not counted, so that
// find --source --color marks the hit's own word.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;
using namespace testing_process;

// ASCII `text` in a unit of `width` bytes a character, little- or big-endian.
std::string encoded(const std::string& text, int width, bool little) {
  std::string out;
  for (const char c : text) {
    std::string unit(static_cast<std::size_t>(width), '\0');
    unit[little ? 0 : static_cast<std::size_t>(width - 1)] = c;
    out += unit;
  }
  return out;
}

// The rows of a map of source places: BASE-LINE SOURCE-LINE COLUMN.
std::vector<std::array<long, 3>> map_rows(const std::string& map) {
  std::vector<std::array<long, 3>> rows;
  std::istringstream lines(map);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.find_first_not_of("0123456789 ") != std::string::npos) continue;
    std::istringstream numbers(line);
    std::array<long, 3> row{};
    if (numbers >> row[0] >> row[1] >> row[2]) rows.push_back(row);
  }
  return rows;
}

// What a command wrote on standard output.
std::string output_of(const std::string& command_line) {
  std::string out;
  FILE* pipe = ::popen(command_line.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// "FILE:1:COLUMN: TEXT", a row of the source's line 1, as its column and the text after it.
std::pair<long, std::string> column_and_text(const std::string& row) {
  const std::size_t at = row.find(":1:");
  if (at == std::string::npos) return {0, row};
  const std::size_t from = at + 3;
  const std::size_t colon = row.find(':', from);
  return {std::stol(row.substr(from, colon - from)), row.substr(colon + 1)};
}

TEST(MarkedSources, ColumnsOfUtf16AndUtf32CountTheLinesBytesWithoutTheMark) {
  std::string line;
  for (int i = 0; i < 30; ++i) line += "word" + std::to_string(i) + " ";
  // The first line is long: a mark before it must not move its pieces' columns.
  const std::string text = line + "target end\nsecond line\n" + line + "end\n";
  struct Case {
    const char* encoding;
    int width;
    bool little;
    std::string mark;
  };
  // Without a mark, iconv reads UTF-16 and UTF-32 in the machine's own order.
  constexpr bool kNativeLittle = std::endian::native == std::endian::little;
  const std::vector<Case> cases = {
      {"UTF-16", 2, true, "\xFF\xFE"},
      {"UTF-16", 2, false, "\xFE\xFF"},
      {"UTF-16", 2, kNativeLittle, ""},
      {"UTF-16LE", 2, true, ""},
      {"UTF-16LE", 2, true, "\xFF\xFE"},
      {"UTF-16BE", 2, false, ""},
      {"UTF-16BE", 2, false, "\xFE\xFF"},
      {"UTF-32", 4, true, std::string("\xFF\xFE\0\0", 4)},
      {"UTF-32", 4, false, std::string("\0\0\xFE\xFF", 4)},
      {"UTF-32", 4, kNativeLittle, ""},
      {"UTF-32LE", 4, true, ""},
      {"UTF-32LE", 4, true, std::string("\xFF\xFE\0\0", 4)},
      {"UTF-32BE", 4, false, ""},
      {"UTF-32BE", 4, false, std::string("\0\0\xFE\xFF", 4)},
  };
  ScopedTempDir dir;
  // The same text in ASCII: its columns count one byte a character.
  const std::string ascii = dir.write("ascii.txt", text);
  ToolProcess reference_build = start_tool({"build", "-q", ascii, dir.file("A")});
  ASSERT_EQ(wait_for_end(reference_build).exit_status, 0);
  const std::vector<std::array<long, 3>> ascii_rows = map_rows(testing::read_file(dir.file("A.sources")));
  ASSERT_GE(ascii_rows.size(), 3u);
  const auto found = [&](const std::string& name) {
    return output_of(kBinary + " find '" + name + "' TARGET --source --color=always");
  };
  const auto [ascii_column, ascii_text] = column_and_text(found(dir.file("A")));
  ASSERT_GT(ascii_column, 1);
  ASSERT_NE(ascii_text.find("\x1b[1;31mtarget\x1b[m end"), std::string::npos) << ascii_text;
  int k = 0;
  for (const Case& c : cases) {
    const std::string what = std::string(c.encoding) + (c.little ? " LE" : " BE") + (c.mark.empty() ? "" : ", marked");
    const std::string file = "s" + std::to_string(++k) + ".txt";
    const std::string source = dir.write(file, c.mark + encoded(text, c.width, c.little));
    std::vector<std::array<long, 3>> expected = ascii_rows;
    for (auto& row : expected) row[2] = (row[2] - 1) * c.width + 1;
    // A base, and a set whose source is decoded piece by piece: its one volume's map.
    for (const bool set : {false, true}) {
      const std::string name = dir.file((set ? "S" : "B") + std::to_string(k) + (set ? "v" : ""));
      std::vector<std::string> arguments{"build", "-q", "--encoding", c.encoding, source, name};
      if (set) arguments.insert(arguments.begin() + 1, "--volumes");
      ToolProcess build = start_tool(arguments);
      const Ending e = wait_for_end(build);
      const std::string label = what + (set ? ", a set" : ", a base");
      ASSERT_EQ(e.exit_status, 0) << label << ": " << e.err;
      EXPECT_EQ(map_rows(testing::read_file(name + (set ? "1.sources" : ".sources"))), expected) << label;
      const auto [column, shown] = column_and_text(found(name));
      EXPECT_EQ(column, (ascii_column - 1) * c.width + 1) << label;
      EXPECT_EQ(shown, ascii_text) << label;
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
