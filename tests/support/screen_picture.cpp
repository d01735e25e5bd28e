/*
 * Turns a console's cells into UTF-8 text and compares them with an expected picture. A cell holds
 * one code page 437 byte while a picture's character may take several bytes, so both sides are
 * brought to one UTF-8 string a cell before they are compared. screen_matches splits the picture
 * into rows and pads each to full width, which gives every cell an expected glyph and, where
 * attributes are given, a letter.
 */
#include "support/screen_picture.hpp"

#include <sstream>

#include "platform/cp437.hpp"

namespace quaridex::testing {

namespace {

// A final line feed adds no row, but an empty line within the text stays one: "\na\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> split_lines(std::string_view text) {
  if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Splits a UTF-8 line into its characters, each as its own UTF-8 string.
std::vector<std::string> utf8_characters(const std::string& line) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < line.size();) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // The lead byte alone sets the length, so the line must be well-formed UTF-8: a frame
    // character starting with 0xE2 takes 3 bytes.
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

std::string cell_glyph(std::uint8_t character) {
  std::string s;
  platform::append_utf8(s, platform::cp437_to_unicode(character));
  return s;
}

}  // namespace

std::vector<std::string> screen_text(const platform::Console& console) {
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= platform::kColumns; ++column) {
      line += cell_glyph(console.cell(column, row).character);
    }
    rows.push_back(line);
  }
  return rows;
}

// Rows count from 1 to kRows and the index is not checked; a blank row gives an empty string.
std::string screen_row(const platform::Console& console, int row) {
  std::string line = screen_text(console)[static_cast<std::size_t>(row - 1)];
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

::testing::AssertionResult screen_matches(const platform::Console& console, const ScreenPicture& expected) {
  const std::vector<std::string> text = split_lines(expected.text);
  const std::vector<std::string> attrs = split_lines(expected.attributes);
  if (text.size() > platform::kRows || attrs.size() > platform::kRows) {
    return ::testing::AssertionFailure() << "the picture has more than 25 rows";
  }
  std::ostringstream report;
  bool same = true;
  for (int row = 1; row <= platform::kRows; ++row) {
    const auto r = static_cast<std::size_t>(row - 1);
    std::vector<std::string> want = utf8_characters(r < text.size() ? text[r] : std::string());
    // Width is checked before the resize, which would otherwise cut the surplus characters and
    // hide the mistake.
    if (want.size() > platform::kColumns) {
      return ::testing::AssertionFailure() << "picture row " << row << " is wider than 80";
    }
    want.resize(platform::kColumns, " ");
    std::string want_line;
    std::string have_line;
    bool row_same = true;
    for (int column = 1; column <= platform::kColumns; ++column) {
      const std::string have = cell_glyph(console.cell(column, row).character);
      want_line += want[static_cast<std::size_t>(column - 1)];
      have_line += have;
      if (have != want[static_cast<std::size_t>(column - 1)]) row_same = false;
    }
    std::string want_attr;
    std::string have_attr;
    if (!expected.attributes.empty()) {
      std::string letters = r < attrs.size() ? attrs[r] : std::string();
      // Cells the map leaves out take the fill letter, which needs a legend entry too: kLegend has
      // none for the default '.', so a shorter map must name another fill.
      letters.resize(platform::kColumns, expected.fill);
      for (int column = 1; column <= platform::kColumns; ++column) {
        const char letter = letters[static_cast<std::size_t>(column - 1)];
        const std::uint8_t have = console.cell(column, row).attribute;
        const auto it = expected.legend.find(letter);
        if (it == expected.legend.end()) {
          return ::testing::AssertionFailure()
                 << "letter '" << letter << "' of attribute row " << row << " is not in the legend";
        }
        // The letter found here serves the report only, '?' standing for an attribute the legend
        // lacks; the verdict compares the attribute bytes, so two letters of equal value match.
        char have_letter = '?';
        for (const auto& [l, a] : expected.legend) {
          if (a == have) have_letter = l;
        }
        want_attr += letter;
        have_attr += have_letter;
        if (it->second != have) row_same = false;
      }
    }
    // The loop goes on after a difference, so that one failure reports all differing rows.
    if (!row_same) {
      same = false;
      report << "row " << row << ":\n  expected |" << want_line << "|\n  actual   |" << have_line << "|\n";
      if (!expected.attributes.empty()) {
        report << "  attrs expected |" << want_attr << "|\n  attrs actual   |" << have_attr << "|\n";
      }
    }
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the screen differs from the picture\n" << report.str();
}

}  // namespace quaridex::testing
