// Texts as people have them: one French and German text in six encodings, each built and
// searched for its accented words, capital and small, against a scan of the text made here.
#include "tools/text/encodings.hpp"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "support/command_outcome.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/layout.hpp"
#include "tools/output/source_lines.hpp"

namespace quaridex::tools {
namespace {

using testing::lines_of;
using testing::run_command;

// The text, in UTF-8. Every character beyond ASCII in it is a letter that code page 437,
// Latin-1 and Windows-1252 all have.
const std::string kText =
    "F\u00FCr die Stra\u00DFe: caf\u00E9 und CAF\u00C9, Caf\u00E9 noir.\n"
    "Les param\u00E8tres na\u00EFve, F\u00DCR \u00C6sir und \u00E6sir.\n"
    "\n"
    "STRA\u00DFE caf\u00E9 param\u00E8tres f\u00FCr alles\n";

// `text` (kText unless told) in `encoding`, by the system's iconv.
std::string encoded(const std::string& encoding, const std::string& text = kText) {
  // iconv_open takes the target encoding first and the source second, so this converts from UTF-8
  // to `encoding`. The checks in here are EXPECT because gtest's ASSERT macros return without a
  // value, which a function returning a string does not allow.
  const iconv_t convert = ::iconv_open(encoding.c_str(), "UTF-8");
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1)) << encoding;
  // Four output bytes per input byte and 8 to spare keep iconv from stopping for lack of room: in
  // UTF-16 an ASCII letter grows from one byte to two. The 8 also give the empty text a buffer,
  // which happens when the column of a word at the start of its line is worked out.
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* at = out.data();
  std::size_t room = out.size();
  // The call moves `at` and `room` on as it writes. It returns -1 on failure and otherwise a count
  // of inexact conversions, so the test is for -1 and not for zero.
  EXPECT_NE(::iconv(convert, &in, &in_left, &at, &room), static_cast<std::size_t>(-1)) << encoding;
  ::iconv_close(convert);
  // `room` is by now the part left unwritten, so this cuts the buffer to the converted bytes.
  out.resize(out.size() - room);
  return out;
}

// The test's own folding of the text's letters, and its word rule: runs of letters.
std::string folded_capitals(const std::string& utf8_word) {
  // The keys are whole UTF-8 sequences of two bytes. A letter added to kText needs its entry here,
  // because `at` throws on a key it does not hold.
  static const std::map<std::string, std::string> kFolds = {{"\u00FC", "U"}, {"\u00DC", "U"},  {"\u00DF", "SS"},
                                                            {"\u00E9", "E"}, {"\u00C9", "E"},  {"\u00E8", "E"},
                                                            {"\u00EF", "I"}, {"\u00C6", "AE"}, {"\u00E6", "AE"}};
  std::string out;
  for (std::size_t i = 0; i < utf8_word.size();) {
    const auto c = static_cast<unsigned char>(utf8_word[i]);
    // An ASCII byte stands for itself and is raised to a capital. A higher byte begins a two-byte
    // letter, so both bytes are looked up and skipped together: Straße gives S, T, R, A, then SS,
    // then E, which is STRASSE. A letter of three bytes would be cut in the middle.
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      ++i;
    } else {
      out += kFolds.at(utf8_word.substr(i, 2));
      i += 2;
    }
  }
  return out;
}

// The words of the text, each as the test folds it, with their lines.
std::multimap<std::string, int> scanned_words() {
  std::multimap<std::string, int> words;
  int line = 1;
  std::string word;
  // The added line end closes a word that the text might end with; a word is stored when the byte
  // after it is seen, so without it the last one could be lost.
  for (const char c : kText + "\n") {
    const auto b = static_cast<unsigned char>(c);
    // Both bytes of an accented letter are 0x80 or more, so they stay inside the word. This works
    // because the text has no dashes, quotes or other signs beyond ASCII; one of those would be
    // taken for a letter.
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
    if (letter) {
      word += c;
      continue;
    }
    // The word is stored before the line number goes up, so a word that stands right before a line
    // end gets its own line and not the next one.
    if (!word.empty()) words.emplace(folded_capitals(word), line);
    word.clear();
    if (c == '\n') ++line;
  }
  return words;
}

// Where in `line` (UTF-8) the first word that the test folds to `folded` begins, in bytes.
std::size_t first_word_at(const std::string& line, const std::string& folded) {
  // Steps from word to word by the same rule as scanned_words. For STRASSE in the first line,
  // "Für" takes bytes 0 to 3 because ü has two, "die" begins at 5, and "Straße" is found at 9.
  for (std::size_t at = 0; at < line.size();) {
    std::size_t end = at;
    while (end < line.size() &&
           (std::isalpha(static_cast<unsigned char>(line[end])) || static_cast<unsigned char>(line[end]) >= 0x80)) {
      ++end;
    }
    if (end > at && folded_capitals(line.substr(at, end - at)) == folded) return at;
    // After a word that does not match, go on at its end; at a byte that is no letter, `end` has
    // not moved, and the step of one keeps the loop from standing still.
    at = end == at ? at + 1 : end;
  }
  return std::string::npos;
}

int letters_beyond_ascii() {
  int count = 0;
  for (const char c : kText) count += (static_cast<unsigned char>(c) & 0xC0) == 0xC0;
  return count;
}

// One way of storing a text, with what the build must be told and must say about it. `encoding`
// gives the bytes without a byte-order mark, and the first test uses it to work out columns.
struct Form {
  std::string name;
  std::string bytes;
  std::vector<std::string> options;  // for build
  bool assumed;                      // read as Windows-1252 with a warning
  std::string encoding = "UTF-8";    // the bytes', as iconv names it
};

// The UTF-16 names with LE or BE make iconv write no mark, so the marks are put in front by hand.
// The Latin-1 and Windows-1252 forms hold the same bytes here, as the text's letters have equal
// numbers in both; both are therefore expected to be read as Windows-1252 with the warning, unless
// the encoding is named.
std::vector<Form> forms() {
  return {
      {"UTF-8", kText, {}, false},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kText, {}, false},
      {"UTF-16LE with its mark", "\xFF\xFE" + encoded("UTF-16LE"), {}, false, "UTF-16LE"},
      {"UTF-16BE with its mark", "\xFE\xFF" + encoded("UTF-16BE"), {}, false, "UTF-16BE"},
      {"Latin-1", encoded("ISO-8859-1"), {}, true, "ISO-8859-1"},
      {"Windows-1252", encoded("WINDOWS-1252"), {}, true, "WINDOWS-1252"},
      {"Latin-1 named", encoded("ISO-8859-1"), {"--encoding", "ISO-8859-1"}, false, "ISO-8859-1"},
      {"code page 437", encoded("CP437"), {"--encoding", "cp437"}, false, "CP437"},
  };
}

TEST(Encodings, EveryFormFindsEveryAccentedWordCapitalAndSmallAsTheScanDoes) {
  const std::multimap<std::string, int> scan = scanned_words();
  // The same word is asked for in small and in capital letters, and both must find the same
  // occurrences. "fÜR" in either case has to give the 3 places where the text has Für, FÜR and
  // für.
  const std::vector<std::string> typed = {"f\u00FCr",  "F\u00DCR",        "stra\u00DFe", "STRA\u00DFE", "caf\u00E9",
                                          "CAF\u00C9", "param\u00E8tres", "na\u00EFve",  "\u00E6sir",   "\u00C6SIR"};
  const std::vector<std::string> text_lines = lines_of(kText);
  for (const Form& f : forms()) {
    testing::ScopedTempDir dir;
    const std::string source = dir.write("text.txt", f.bytes);
    std::vector<std::string> arguments = {source, dir.file("B")};
    arguments.insert(arguments.end(), f.options.begin(), f.options.end());
    const testing::CommandOutcome built = run_command(run_build_command, arguments);
    ASSERT_EQ(built.status, 0) << f.name << ": " << built.err;
    // What the build says: the encoding it took, and the letters it wrote as A-Z letters.
    const std::string warning = "quaridex-base: " + source +
                                ": warning: not UTF-8, so read as Windows-1252; --encoding NAME reads it as another "
                                "(cp437 for a DOS text)\n";
    // Compares presence with `assumed`, so the test fails when the warning is missing and also
    // when it shows up for a form that was recognised or named.
    EXPECT_EQ(built.err.find(warning) != std::string::npos, f.assumed) << f.name << ": " << built.err;
    // The number is the same 14 for all the forms, since it counts letters of the text and not
    // bytes of the source.
    EXPECT_NE(built.err.find("; " + std::to_string(letters_beyond_ascii()) +
                             " letters outside A-Z written as A-Z "
                             "letters"),
              std::string::npos)
        << f.name << ": " << built.err;
    for (const std::string& word : typed) {
      const std::string label = f.name + ", " + word;
      const testing::CommandOutcome counted = run_command(run_find_command, {dir.file("B"), word, "--count"});
      EXPECT_EQ(counted.out, std::to_string(scan.count(folded_capitals(word))) + "\n") << label << counted.err;
      // The source's own line, accents as written, whatever its encoding, and the column of the
      // hit in the source's bytes.
      const testing::CommandOutcome placed = run_command(run_find_command, {dir.file("B"), word, "--source"});
      // An ASSERT, because the lines below take the front of this output, which needs at least one
      // line.
      ASSERT_EQ(placed.status, 0) << label << placed.err;
      const int line = scan.find(folded_capitals(word))->second;
      const std::string& text_line = text_lines[static_cast<std::size_t>(line) - 1];
      const std::size_t at = first_word_at(text_line, folded_capitals(word));
      ASSERT_NE(at, std::string::npos) << label;
      const std::size_t column = encoded(f.encoding, text_line.substr(0, at)).size() + 1;
      EXPECT_EQ(lines_of(placed.out).front(),
                source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + text_line)
          << label;
    }
    // The base built from each form must also pass the check command, and not just answer the
    // searches above.
    EXPECT_EQ(run_command(run_check_command, {dir.file("B")}).status, 0) << f.name;
  }
}

TEST(Encodings, TheSourceReadBackGivesEachLineAskedForInAnyOrderAcrossItsKeptPlaces) {
  // Lines enough for several of the places kept, ended by LF, CR LF and CR in turn, asked
  // for forward, backward and at random: each as the whole source has it.
  const std::vector<std::string> text_lines = lines_of(kText);
  std::vector<std::string> lines;
  std::string text;
  const std::int64_t count = 3 * SourceLines::kCheckpointLines + 100;
  for (std::int64_t n = 0; n < count; ++n) {
    // The number at the end makes each line differ from the others, so a line fetched from the
    // wrong place cannot pass for the right one.
    lines.push_back(text_lines[static_cast<std::size_t>(n) % text_lines.size()] + " " + std::to_string(n));
    // A lone CR must not be followed by LF, or the two would read as one line end. That holds here
    // because the number and its blank keep each line from being empty, so a line's text and not
    // an LF comes next.
    text += lines.back() + (n % 3 == 0 ? "\n" : n % 3 == 1 ? "\r\n" : "\r");
  }
  std::vector<std::int64_t> order;
  // Goes two lines past the last one, to see that a number beyond the end gives an empty string.
  for (std::int64_t n = 1; n <= count + 2; ++n) order.push_back(n);
  // Backward in steps of 97, so that each request lies before the one just answered.
  for (std::int64_t n = count; n >= 1; n -= 97) order.push_back(n);
  // A fixed seed gives the same order on each run, so a failure can be repeated. The arithmetic is
  // unsigned and wraps at 32 bits by definition.
  std::uint32_t random = 7;
  for (int i = 0; i < 300; ++i) {
    random = random * 1103515245u + 12345u;
    // The low 8 bits are dropped because in a generator of this kind they repeat after a short
    // cycle. The remainder plus 1 lies between 1 and `count`.
    order.push_back(1 + static_cast<std::int64_t>((random >> 8) % static_cast<std::uint32_t>(count)));
  }
  // `encoding` is left at its default in these forms, as this test compares lines and works out no
  // columns.
  const std::vector<Form> sources = {
      {"UTF-8", text, {}, false},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text, {}, false},
      {"UTF-16LE with its mark", "\xFF\xFE" + encoded("UTF-16LE", text), {}, false},
      {"UTF-16BE with its mark", "\xFE\xFF" + encoded("UTF-16BE", text), {}, false},
      {"Windows-1252", encoded("WINDOWS-1252", text), {}, true},
      {"Latin-1 named", encoded("ISO-8859-1", text), {"--encoding", "ISO-8859-1"}, false},
      {"code page 437", encoded("CP437", text), {"--encoding", "cp437"}, false},
  };
  for (const Form& f : sources) {
    testing::ScopedTempDir dir;
    std::vector<std::string> arguments = {dir.write("text.txt", f.bytes), dir.file("B")};
    arguments.insert(arguments.end(), f.options.begin(), f.options.end());
    const testing::CommandOutcome built = run_command(run_build_command, arguments);
    ASSERT_EQ(built.status, 0) << f.name << ": " << built.err;
    bool exists = false;
    SourceMap map;
    std::string error;
    ASSERT_TRUE(read_source_map(dir.file("B"), ::geteuid(), exists, map, error)) << error;
    // Asserted apart from the call's own result, so that a call which succeeds without finding a
    // map still fails the test.
    ASSERT_TRUE(exists) << f.name;
    SourceLines source;
    std::string why;
    ASSERT_TRUE(source.read(map.source, why)) << f.name << ": " << why;
    // One SourceLines object answers the whole sequence, so whatever it keeps from one request
    // must not spoil the next.
    for (const std::int64_t n : order) {
      const std::string expected = n <= count ? lines[static_cast<std::size_t>(n) - 1] : std::string();
      ASSERT_EQ(source.line(n), expected) << f.name << ", line " << n;
    }
  }
}

TEST(Encodings, KeptLettersSplitWordsAndTheBuildSaysHowMany) {
  testing::ScopedTempDir dir;
  const std::string source = dir.write("text.txt", kText);
  const testing::CommandOutcome built = run_command(run_build_command, {source, dir.file("B"), "--keep-letters"});
  ASSERT_EQ(built.status, 0) << built.err;
  // Every word with a letter beyond ASCII is split, as the program's word rule splits it.
  int split = 0;
  std::string word;
  for (const char c : kText + "\n") {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80) {
      word += c;
      continue;
    }
    // The letters in kText lie between U+00C0 and U+00FF, and all of those begin with C3 in UTF-8.
    // The comparison adds one for a word however many such letters it has; here 14 words are
    // split.
    split += word.find('\xC3') != std::string::npos;
    word.clear();
  }
  EXPECT_NE(built.err.find(": warning: " + std::to_string(split) + " words were split by letters outside A-Z ("),
            std::string::npos)
      << built.err;
  // With ß kept, Straße is indexed as the pieces around it, so the folded spelling must find
  // nothing.
  EXPECT_EQ(run_command(run_find_command, {dir.file("B"), "strasse", "--count"}).out, "0\n");
}

TEST(Encodings, ASequenceNotValidInItsEncodingIsRefusedByItsOffsetAndLine) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string encoding;
    std::string fault;
  };
  // The second byte of this form, FC for ü, is the first with its top bit set, so `first_high`
  // ends at 1. The search for it has no end check and relies on kText holding a letter beyond
  // ASCII.
  const std::string latin1 = encoded("ISO-8859-1");
  std::size_t first_high = 0;
  while ((static_cast<unsigned char>(latin1[first_high]) & 0x80) == 0) ++first_high;
  // Offsets in the expected faults count the mark. Cutting at 10 leaves the mark's 2 bytes and
  // four units, "Für" and a blank, so the half put in there stands at offset 10.
  const std::string utf16 = "\xFF\xFE" + encoded("UTF-16LE");
  const std::vector<Case> cases = {
      {"Latin-1 named UTF-8", latin1, "UTF-8",
       "not valid UTF-8 at byte offset " + std::to_string(first_high) + " (line 1)"},
      {"a lone surrogate in UTF-16", utf16.substr(0, 10) + std::string("\x00\xDC", 2) + utf16.substr(10), "",
       "not valid UTF-16 at byte offset 10 (line 1)"},
      {"UTF-16 cut in the middle of a unit", utf16 + "a", "",
       "not valid UTF-16 at byte offset " + std::to_string(utf16.size()) + " (line 5)"},
      {"a high half before a letter in UTF-16",
       std::string("\xFF\xFE"
                   "a\0b\0\r\0\n\0\x3D\xD8x\0",
                   14),
       "", "not valid UTF-16 at byte offset 10 (line 2)"},
      {"a high half cut by the end of UTF-16", std::string("\xFE\xFF\0a\0\n\xD8\x3D\xDE", 9), "",
       "not valid UTF-16 at byte offset 6 (line 2)"},
      {"line 2 of a text named ISO-2022-JP", "plain\nthen \xFF\n", "ISO-2022-JP",
       "not valid ISO-2022-JP at byte offset 11 (line 2)"},
      {"line 5 of lines that CR alone, CR LF and LF end", "one\rtwo\r\nthree\n\rfi\xC3(ve\r", "UTF-8",
       "not valid UTF-8 at byte offset 18 (line 5)"},
      {"an encoding iconv does not know", "text\n", "KOI9-X",
       "no encoding KOI9-X that iconv knows; iconv -l lists them"},
      // iconv would drop the ESC and read UTF-8; the name would reach the map and the terminal.
      {"a name with a control in it", "text\n",
       "UTF-\x1B"
       "8",
       "no encoding of that name: an encoding's name is letters, digits and - _ . : / ( ); iconv -l lists them"},
      {"a name with a blank in it", "text\n", "ISO 8859-1",
       "no encoding of that name: an encoding's name is letters, digits and - _ . : / ( ); iconv -l lists them"},
  };
  for (const Case& c : cases) {
    ReadSource read;
    std::string fault;
    EXPECT_FALSE(read_source(c.bytes, c.encoding, read, fault)) << c.name;
    EXPECT_EQ(fault, c.fault) << c.name;
  }
  // The command names the file, and leaves no base behind.
  testing::ScopedTempDir dir;
  const std::string source = dir.write("latin1.txt", latin1);
  const testing::CommandOutcome refused =
      run_command(run_build_command, {source, dir.file("B"), "--encoding", "utf-8"});
  EXPECT_EQ(refused.status, 2);
  // Compares the whole error output, so nothing else may be printed. The encoding was typed in
  // small letters and the message gives it in capitals.
  EXPECT_EQ(refused.err, "quaridex-base: " + source + ": not valid UTF-8 at byte offset " + std::to_string(first_high) +
                             " (line 1)\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("B.TXT")));
}

// Bytes 128 to 159 are Windows-1252's own; the five it leaves unassigned read as the controls
// of their numbers, as browsers read them; from 160 on a byte is the Latin-1 character.
TEST(Encodings, EveryHighByteOfWindows1252ReadsAsBrowsersReadIt) {
  constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string bytes = "x";
  std::string expected = "x";
  // `b` is an int so that the loop can end: an 8-bit counter would go from 0xFF back to 0 and stay
  // within the limit.
  for (int b = 0x80; b <= 0xFF; ++b) {
    bytes += static_cast<char>(b);
    platform::append_utf8(expected, b < 0xA0 ? kHigh[b - 0x80] : static_cast<char32_t>(b));
  }
  ReadSource whole;
  std::string fault;
  ASSERT_TRUE(read_source(bytes, "", whole, fault)) << fault;
  EXPECT_EQ(whole.encoding, "Windows-1252");
  EXPECT_EQ(std::string(whole.text), expected);
  SourceDecoder decoder(whole, "", bytes.substr(0, 3));
  std::string pieces;
  // The 129 bytes go in as 18 pieces of 7 and one of 3. The end is flagged at i = 126, where i + 7
  // first reaches the size, and the decoder adds its output to `pieces` from call to call.
  for (std::size_t i = 0; i < bytes.size(); i += 7) {
    ASSERT_TRUE(decoder.decode(std::string_view(bytes).substr(i, 7), i + 7 >= bytes.size(), pieces, fault)) << fault;
  }
  EXPECT_EQ(pieces, expected);
}

// A source read piece by piece, as build --volumes reads it, against read_source over the
// whole: the same encoding, the same text, the same fault, wherever the pieces are cut.
TEST(StreamedSource, PiecesOfAnySizeReadAsTheWholeIsRead) {
  // Writes the units out by hand instead of through iconv, because several cases need unpaired
  // surrogates, which a converter refuses. With `little` set, ü (00FC) becomes FC 00, otherwise 00
  // FC.
  const auto utf16 = [](std::u16string_view text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : text) {
      const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
      out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
  };
  // 4 blanks, 13 characters of text, 59 blanks and CR LF make the 78 bytes of a slot. The cases
  // below cut the last one to 76, which lacks just its CR LF, and to 60, which ends inside the
  // text area.
  const std::string slot = "    " + std::string("a slot's text") + std::string(59, ' ') + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string encoding;
  };
  const Case cases[] = {
      {"ASCII", "plain\r\ntext\n", ""},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + kText, ""},
      {"UTF-8 named", kText, "utf-8"},
      {"UTF-8 named, a stray byte on line 3", "one\ntwo\r\nthr\xC3(ee\n", "UTF-8"},
      {"UTF-8 named, lines that CR alone ends, a stray byte on line 4", "one\rtwo\r\rfo\xC3(ur\r", "UTF-8"},
      {"UTF-8 named, cut at its end", "one\n\xE2\x80", "UTF-8"},
      {"Windows-1252, found", "caf\xE9 \x80 and \x81\n", ""},
      {"Windows-1252, its bytes with an ASCII start", std::string(40, 'a') + "\xE9", ""},
      {"UTF-16LE with a pair", utf16(u"a\U0001F600b\ncaf\u00E9\r\n", true), ""},
      {"UTF-16BE", utf16(u"x\ny\u00FC\n", false), ""},
      {"UTF-16 with an odd byte at its end", utf16(u"ab\ncd", true) + "Z", ""},
      {"UTF-16 with a lone low half", utf16(u"ab\n\xDC00x", true), ""},
      {"UTF-16 with a high half at its end", utf16(u"ab\n\xD83D", true), ""},
      {"UTF-16 with a high half before a letter", utf16(u"ab\r\n\xD83Dx\n", true), ""},
      {"UTF-16 with two high halves", utf16(u"ab\n\xD83D\xD83D\xDE00", false), ""},
      {"UTF-16 with a high half, then an odd byte", utf16(u"ab\n\xD83D", true) + "Z", ""},
      {"slot form", slot + slot + slot.substr(0, 76), ""},
      {"slot form, cp437 named", slot + slot, "cp437"},
      {"not quite slot form", slot + slot.substr(0, 60), ""},
      {"ISO-8859-7 through iconv", "\xE1\xE2\xE3\n\xEB\xEF\xE3\xEF\xF2\n", "ISO-8859-7"},
      {"ISO-8859-7 with a byte it lacks", "\xE1\n\xE2\n\xFF", "ISO-8859-7"},
      {"an encoding iconv lacks", "abc", "KOI9"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    ReadSource whole;
    std::string whole_fault;
    const bool whole_read = read_source(c.bytes, c.encoding, whole, whole_fault);
    // The small sizes cut through marks, surrogate pairs, multi-byte letters and CR LF; 64 takes
    // the short sources in one piece and cuts a slot before its end.
    for (std::size_t size : {1u, 2u, 3u, 5u, 64u}) {
      const std::string at = std::string(c.name) + ", pieces of " + std::to_string(size);
      SourceSurvey survey;
      // The source is gone through twice: the survey must see all its bytes before decide_source
      // can settle the form, and then the decoder reads them again from the start.
      for (std::size_t i = 0; i < c.bytes.size(); i += size) survey.add(std::string_view(c.bytes).substr(i, size));
      ReadSource read;
      std::string fault;
      bool sound = decide_source(survey, c.encoding, read, fault);
      std::string text;
      if (sound) {
        SourceDecoder decoder(read, c.encoding, survey.head());
        // The bound is `<=`, so a source that is empty or divides evenly still gets a closing
        // call. For 6 bytes in pieces of 3 the calls are at 0, 3 and 6, the last with an empty
        // piece and `last` set; this is where a sequence cut by the end can be told from one that
        // goes on.
        for (std::size_t i = 0; sound && i <= c.bytes.size(); i += size) {
          const bool last = i + size > c.bytes.size();
          sound =
              decoder.decode(std::string_view(c.bytes).substr(std::min(i, c.bytes.size()), size), last, text, fault);
          if (last) break;
        }
      }
      ASSERT_EQ(sound, whole_read) << at << ": " << fault << " / " << whole_fault;
      EXPECT_EQ(survey.bytes(), c.bytes.size()) << at;
      // A refused source has no decoded text worth comparing, so the two readings need agree on
      // the fault alone, with its offset and line.
      if (!sound) {
        EXPECT_EQ(fault, whole_fault) << at;
        continue;
      }
      EXPECT_EQ(read.form, whole.form) << at;
      EXPECT_EQ(read.encoding, whole.encoding) << at;
      EXPECT_EQ(read.assumed, whole.assumed) << at;
      EXPECT_EQ(text, std::string(whole.text)) << at;
      // `source_bytes` may be unset, so first both readings must agree on whether it is there, and
      // it is called only where both have it.
      EXPECT_EQ(static_cast<bool>(read.source_bytes), static_cast<bool>(whole.source_bytes)) << at;
      if (read.source_bytes && whole.source_bytes) {
        EXPECT_EQ(read.source_bytes(text), whole.source_bytes(whole.text)) << at;
      }
    }
  }
}

// The text file's lines of a text handed on in pieces, against those of the whole text.
TEST(StreamedSource, LinesOfAPieceByPieceTextAreThoseOfTheWhole) {
  const std::string slot = "    " + std::string("\x82t\x82 in a slot") + std::string(58, ' ') + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    TextForm form;
  };
  const Case cases[] = {
      {"line ends of every kind", "one\r\ntwo\rthree\n\nfour\r\r\nfive", TextForm::kUtf8},
      {"a Ctrl-Z at the end is dropped, one inside is not", "a\x1A b\n\x1A", TextForm::kUtf8},
      {"a Ctrl-Z after a CR", "a\r\x1A", TextForm::kUtf8},
      {"tabs, control bytes and wrapped lines",
       "\tx\x01y " + std::string(100, 'w') + " " + std::string(30, 'v') + " caf\xC3\xA9\n", TextForm::kUtf8},
      {"cp437 bytes", "\x82t\x82\t\x90\n", TextForm::kCp437},
      {"slot form", slot + slot + slot.substr(0, 76), TextForm::kSlots},
  };
  struct Line {
    std::string text;
    SourcePlace place;
    bool operator==(const Line&) const = default;
  };
  for (const Case& c : cases) {
    for (const bool fold : {false, true}) {
      ReadSource whole;
      // The form is set by hand, without read_source, so this test covers the cutting into lines
      // alone.
      whole.form = c.form;
      whole.text = c.text;
      std::vector<Line> expected;
      const DecodeCounts expected_counts = for_each_text_line(whole, fold, [&](std::string_view t, SourcePlace p) {
        // The view is copied into a string, as the list is compared long after the callback has
        // returned.
        expected.push_back({std::string(t), p});
        return true;
      });
      for (std::size_t size : {1u, 2u, 3u, 7u, 80u}) {
        std::vector<Line> lines;
        TextLineFeed feed(whole, fold, [&](std::string_view t, SourcePlace p) {
          lines.push_back({std::string(t), p});
          return true;
        });
        for (std::size_t i = 0; i < c.text.size(); i += size) feed.feed(std::string_view(c.text).substr(i, size));
        // Needed for what only the end can settle: a last line with no line end, such as "five",
        // and whether a Ctrl-Z was the final byte or stood inside the text.
        feed.finish();
        const std::string at = std::string(c.name) + (fold ? ", folded" : "") + ", pieces of " + std::to_string(size);
        // An ASSERT, since the loop below indexes both lists by the length of one.
        ASSERT_EQ(lines.size(), expected.size()) << at;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          EXPECT_EQ(lines[i].text, expected[i].text) << at << ", line " << i;
          EXPECT_EQ(lines[i].place, expected[i].place) << at << ", line " << i;
        }
        EXPECT_EQ(feed.counts().folded, expected_counts.folded) << at;
        EXPECT_EQ(feed.counts().unknown, expected_counts.unknown) << at;
      }
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
