// Where each line of a built base starts in its source, checked against the source itself.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>
#include <vector>

#include "textbase/textbase_format.hpp"
#include "tools/base/source_map.hpp"
#include "tools/make/layout.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {
namespace {

namespace tb = quaridex::textbase;

// The source's lines as an editor counts them: each ended by CR LF, LF or CR.
std::vector<std::string> editor_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The characters of cp437 text that are neither blanks nor control bytes: what a line
// keeps of its source whatever its tabs and line breaks become.
std::string visible(std::string_view cp437) {
  std::string kept;
  for (const char c : cp437) {
    if (static_cast<unsigned char>(c) > ' ' && c != 127) kept += c;
  }
  return kept;
}

struct Case {
  std::string name;
  std::string source;
  bool fold = false;
  std::int64_t first_column = 1;  // where a source line's text starts
  std::string encoding;           // as build is told it; empty: found
};

// A piece of a source line in `encoding` as UTF-8, by the system's iconv.
std::string as_utf8(const std::string& piece, const std::string& encoding) {
  if (encoding.empty()) return piece;
  const iconv_t convert = ::iconv_open("UTF-8", encoding.c_str());
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(piece.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(piece.data());
  std::size_t in_left = piece.size();
  char* at = out.data();
  std::size_t room = out.size();
  ::iconv(convert, &in, &in_left, &at, &room);
  ::iconv_close(convert);
  out.resize(out.size() - room);
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

TEST(SourcePlaces, EveryBaseLineStartsWhereItsTextStandsInTheSource) {
  const std::string words = "the quick brown fox jumps over the lazy dog and runs far away ";
  std::string slots;
  for (const std::string& text : {std::string("In the beginning"), std::string(), std::string("  and the earth")}) {
    slots += "    " + text + std::string(tb::kTextCharacters - text.size(), ' ') + "\r\n";
  }
  const std::vector<Case> cases = {
      {"ASCII with wrapped lines, CR LF and CR",
       words + words + words + "\r\nshort\rnext\n\n   indented " + words + words + "\n" + std::string(150, 'w') +
           " tail\n" + words,
       false, 1, ""},
      {"UTF-8 with letters of two, three and four bytes before the breaks",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 " +
           words + "\xE2\x80\x9Cquoted\xE2\x80\x9D " + words + "\xF0\x9F\x98\x80 " + words + "\n\xC3\xA9t\xC3\xA9 " +
           words + words,
       false, 1, ""},
      {"UTF-8 folded, where one letter becomes two",
       "stra\xC3\x9F"
       "e " +
           words + "\xC3\x86sir " + words + words,
       true, 1, ""},
      {"tabs and control bytes", "\tcol\x01umn\ttwo " + words + "\t" + words + "\x07" + words + "\nend", false, 1, ""},
      {"code page 437 bytes", "caf\x82 " + words + "na\x8Bve " + words + words, false, 1, "cp437"},
      {"Windows-1252, found",
       "f\xFCr caf\xE9 " + words +
           "\x93quoted\x94 Stra\xDF"
           "e " +
           words + words,
       true, 1, ""},
      {"ISO-8859-7 through iconv", "\xE1\xE2\xE3 " + words + "\xE4\xE5 " + words + words, true, 1, "ISO-8859-7"},
      {"a base's own text file", slots, false, tb::kTextPrefixBytes + 1, ""},
      // Lines cut into many pieces, each piece's column counted on from the last one's.
      {"Windows-1252, found, one line of many pieces", repeated("caf\xE9 na\xEFve " + words, 40), true, 1, ""},
      {"UTF-8 with tabs, folded, one line of many pieces", repeated("\t\xC3\xA9t\xC3\xA9 \xC3\x86 " + words, 40), true,
       1, ""},
  };
  for (const Case& c : cases) {
    BuildOptions options;
    options.fold = c.fold;
    options.encoding = c.encoding;
    options.source_file = "/texts/source.txt";
    BaseFiles files;
    BuildReport report;
    std::string error;
    ASSERT_TRUE(build_base_files(c.source, options, "source", files, report, error)) << c.name << ": " << error;
    SourceMap map;
    std::string fault;
    ASSERT_TRUE(parse_source_map(files.sources, map, fault)) << c.name << ": " << fault;
    EXPECT_EQ(map.source.file, "/texts/source.txt");
    const std::int64_t base_lines = static_cast<std::int64_t>(files.text.size() / tb::kTextSlotBytes);
    ASSERT_EQ(map.lines, base_lines) << c.name;

    std::string_view source = c.source;
    if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);  // columns start after the mark
    const std::vector<std::string> lines = editor_lines(source);
    std::int64_t last_line = 0;
    for (std::int64_t n = 1; n <= base_lines; ++n) {
      const SourcePlace place = map.place_of(n);
      const std::string label = c.name + ", base line " + std::to_string(n);
      ASSERT_GE(place.line, 1) << label;
      ASSERT_LE(place.line, static_cast<std::int64_t>(lines.size())) << label;
      // Every source line makes a line of the base: the lines come one after another.
      ASSERT_TRUE(place.line == last_line || place.line == last_line + 1) << label;
      const std::string& line = lines[static_cast<std::size_t>(place.line - 1)];
      if (place.line == last_line + 1) {
        EXPECT_EQ(place.column, c.first_column) << label;
      } else {
        // A further piece of a wrapped line starts at a character of its own, never a blank.
        ASSERT_LE(place.column, static_cast<std::int64_t>(line.size())) << label;
        EXPECT_NE(line[static_cast<std::size_t>(place.column - 1)], ' ') << label;
      }
      last_line = place.line;
      // The source from that column on holds the base line's text, and then the rest.
      const std::string text = files.text.substr(
          static_cast<std::size_t>(n - 1) * tb::kTextSlotBytes + tb::kTextPrefixBytes, tb::kTextCharacters);
      const std::string piece = line.substr(static_cast<std::size_t>(place.column - 1));
      const std::string found_as = c.name.find("Windows-1252") != std::string::npos ? "WINDOWS-1252" : "";
      const std::string rest = visible(
          c.encoding == "cp437" ? source_to_cp437(piece, c.fold)
                                : source_to_cp437(as_utf8(piece, c.encoding.empty() ? found_as : c.encoding), c.fold));
      EXPECT_EQ(rest.substr(0, visible(text).size()), visible(text)) << label;
    }
    EXPECT_EQ(last_line, static_cast<std::int64_t>(lines.size())) << c.name;
  }
}

TEST(SourcePlaces, ABuildWithoutASourceFileKeepsNone) {
  BaseFiles files;
  BuildReport report;
  std::string error;
  ASSERT_TRUE(build_base_files("a text from a pipe\n", BuildOptions{}, "standard input", files, report, error));
  EXPECT_EQ(files.sources, "");
}

}  // namespace
}  // namespace quaridex::tools
