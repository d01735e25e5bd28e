/*
 * Checks the map that leads from a line of a base back to the line and column of its source.
 * Places go in through SourceMapWriter, come out as text together with the SourceFacts, and are
 * parsed into a SourceMap, whose place_of answers for one base line. The map is sparse: a line
 * with no row is taken to start at column 1 of the source line after the one before it, so the
 * parser has to check the rows and also the lines between and after them. Unsound text has to give
 * one exact message naming the faulty line, and source hashes are held to fixed values in both
 * their forms.
 */
#include "tools/base/source_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quaridex::tools {
namespace {

TEST(SourceMap, WhatIsWrittenReadsBackForEveryLineWithARowOnlyWhereALineStartsElsewhere) {
  // Places as a build makes them: mostly one source line after another, some lines
  // wrapped into pieces further along, some source lines skipped by a volume's cut.
  std::mt19937 random(7);
  std::vector<SourcePlace> places;
  SourcePlace at{3, 1};
  // The first base line needs a row whatever its place, as no line comes before it to follow on
  // from.
  int rows_expected = 1;
  for (int n = 0; n < 5000; ++n) {
    places.push_back(at);
    // The seed is fixed and std::mt19937 gives the same numbers everywhere, so each run tests the
    // same 5,000 places.
    const auto pick = random() % 10;
    if (pick == 0) {
      // At least 1 is added, so the new piece never starts where the last one did; the source line
      // stays the same, which alone calls for a row.
      at.column += 1 + static_cast<std::int64_t>(random() % 80);  // a further piece
      ++rows_expected;
    } else if (pick == 1 && at.column == 1) {
      // From {7, 1} this goes to {9, 5}: a source line is skipped and the column is not 1. Either
      // would need a row, but the two together make just one. A pick of 1 in the middle of a
      // wrapped line falls through to the plain step below.
      at = {at.line + 2, 5};  // a slot-form text's line starts after the slot's prefix
      ++rows_expected;
    } else {
      // This needs no row even after a wrapped piece: {7, 41} followed by {8, 1} still follows on,
      // since the column of the line before does not count.
      at = {at.line + 1, 1};
    }
  }
  SourceMapWriter writer;
  for (const SourcePlace& p : places) writer.add(p);
  // The name holds blanks, a backslash and a line end, so it reads back whole only if the writer
  // escapes what would otherwise end or garble the FILE line.
  const SourceFacts facts{"/texts/a \\ b\nc.txt", "ISO-8859-7", false, 123456, source_hash("a text")};
  const std::string text = writer.text(facts);
  SourceMap map;
  std::string fault;
  ASSERT_TRUE(parse_source_map(text, map, fault)) << fault;
  EXPECT_EQ(map.source.file, facts.file);
  EXPECT_EQ(map.source.encoding, "ISO-8859-7");
  EXPECT_FALSE(map.source.folded);
  EXPECT_EQ(map.source.bytes, 123456u);
  EXPECT_EQ(map.source.hash, facts.hash);
  EXPECT_EQ(map.lines, 5000);
  // A row for the first line and for each that does not follow on.
  int rows = 0;
  for (std::size_t n = 0; n < places.size(); ++n) {
    // The rule for a row, worked out again from the finished places alone, so that the count made
    // while they were drawn and the parsed map are both held to it.
    const bool follows = n > 0 && places[n].line == places[n - 1].line + 1 && places[n].column == 1;
    rows += follows ? 0 : 1;
    EXPECT_EQ(map.place_of(static_cast<std::int64_t>(n) + 1), places[n]) << "base line " << n + 1;
  }
  EXPECT_EQ(static_cast<int>(map.rows.size()), rows);
  EXPECT_EQ(rows, rows_expected);
}

TEST(SourceMap, AnUnsoundMapIsRefusedWithItsLine) {
  const std::string top = std::string(kSourceMapHeading) + "FILE /t.txt\n";
  const std::string facts = "ENCODING UTF-8\nLETTERS folded\nSOURCE 120 00000000deadbeef\n";
  const std::string head = top + facts + "LINES 9\n";
  struct Case {
    std::string text;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"quaridex-base replace\n", "line 1: not a map of a base's lines to its source"},
      {std::string(kSourceMapHeading) + "FILE t.txt\n" + facts, "line 2: no absolute FILE name of the source"},
      {std::string(kSourceMapHeading) + "FILE /t\\q\n" + facts, "line 2: no absolute FILE name of the source"},
      {top + "ENCODING \n", "line 3: no ENCODING of the source"},
      {top + "ENCODING UTF 8\n", "line 3: no ENCODING of the source"},
      {top + "ENCODING UTF-8\nLETTERS some\n", "line 4: no LETTERS folded or kept"},
      {top + "ENCODING UTF-8\nLETTERS kept\nSOURCE 12\n", "line 5: no SOURCE size and hash"},
      {top + "ENCODING UTF-8\nLETTERS kept\nSOURCE 12 \n", "line 5: no SOURCE size and hash"},
      {top + "ENCODING UTF-8\nLETTERS kept\nSOURCE -1 00000000deadbeef\n", "line 5: no SOURCE size and hash"},
      {top + facts + "LINES nine\n", "line 6: no LINES count of the base's lines"},
      {head, "line 7: no row for base line 1"},
      {head + "2 1 1\n", "line 7: the first row is not base line 1's"},
      {head + "1 1 1\n1 5 1\n", "line 8: the base lines do not go forward"},
      {head + "1 1 1\n10 20 1\n", "line 8: base line 10 is past the LINES count"},
      {head + "1 1 1\n4 3 1\n", "line 8: base line 4 does not start after the line before it"},
      {head + "1 4 9\n2 4 9\n", "line 8: base line 2 does not start after the line before it"},
      {head + "1 1 1\n3 1 0\n", "line 8: '3 1 0' is not BASE-LINE SOURCE-LINE COLUMN"},
      {head + "1 1 1\n3 +4 1\n", "line 8: '3 +4 1' is not BASE-LINE SOURCE-LINE COLUMN"},
      {head + "1 1 1\n3 4 1 ", "line 8: no line end"},
      {top + "ENCODING UTF-8\x1B]0;X\x07\n", "line 3: ENCODING 'UTF-8\\x1B]0;X\\x07' is not the name of an encoding"},
      {top + "ENCODING \xC2\x9B"
             "2J\n",
       "line 3: ENCODING '\\xC2\\x9B2J' is not the name of an encoding"},
      {top + "ENCODING UTF-8;\n", "line 3: ENCODING 'UTF-8;' is not the name of an encoding"},
  };
  for (const Case& c : cases) {
    SourceMap map;
    std::string fault;
    EXPECT_FALSE(parse_source_map(c.text, map, fault)) << c.text;
    EXPECT_EQ(fault, c.fault) << c.text;
  }
  SourceMap map;
  std::string fault;
  EXPECT_TRUE(parse_source_map(head + "1 1 1\n3 2 40\n", map, fault)) << fault;
  EXPECT_EQ(map.source.bytes, 120u);
  EXPECT_EQ(map.source.hash, "00000000deadbeef");
  EXPECT_EQ(map.place_of(2), (SourcePlace{2, 1}));
  EXPECT_EQ(map.place_of(3), (SourcePlace{2, 40}));
  EXPECT_EQ(map.place_of(9), (SourcePlace{8, 1}));
}

TEST(SourceMap, ACraftedMapsNumbersAreHeldToTheBaseAndTheSourceAndNeverOverflow) {
  // A source of 120 bytes has at most 121 lines, none of them longer; a base, at most 99,999
  // lines. Each case is read under the sanitizers: no number may overflow on the way.
  const std::string facts =
      std::string(kSourceMapHeading) + "FILE /t.txt\nENCODING UTF-8\nLETTERS folded\nSOURCE 120 00000000deadbeef\n";
  const std::string head = facts + "LINES 9\n";
  struct Case {
    std::string text;
    std::string fault;   // empty: sound
    SourcePlace last{};  // a sound map's place of its last base line
  };
  const std::vector<Case> cases = {
      {facts + "LINES 100000\n1 1 1\n", "line 6: LINES 100000 is more lines than a base holds (99,999)"},
      {facts + "LINES 9223372036854775807\n1 1 1\n",
       "line 6: LINES 9223372036854775807 is more lines than a base holds (99,999)"},
      {facts + "LINES 99999999999999999999999\n1 1 1\n",
       "line 6: LINES 99999999999999999999... is more lines than a base holds (99,999)"},
      {facts + "LINES -5\n1 1 1\n", "line 6: no LINES count of the base's lines"},
      {head + "1 9223372036854775807 1\n",
       "line 7: SOURCE-LINE 9223372036854775807 is past the end of the source (120 bytes)"},
      {head + "1 1 1\n3 99999999999999999999 1\n",
       "line 8: SOURCE-LINE 99999999999999999999 is past the end of the source (120 bytes)"},
      {head + "1 1 1\n3 122 1\n", "line 8: SOURCE-LINE 122 is past the end of the source (120 bytes)"},
      {head + "1 1 9223372036854775807\n",
       "line 7: COLUMN 9223372036854775807 is past the end of the source (120 bytes)"},
      {head + "1 1 1\n2 1 122\n", "line 8: COLUMN 122 is past the end of the source (120 bytes)"},
      {head + "1 1 1\n9223372036854775807 2 1\n", "line 8: base line 9223372036854775807 is past the LINES count"},
      {head + "1 1 1\n3 -4 1\n", "line 8: '3 -4 1' is not BASE-LINE SOURCE-LINE COLUMN"},
      // The lines after the last row follow on, one source line each: not past the end.
      {head + "1 114 1\n",
       "line 6: LINES 9 has base line 9 start at source line 122, past the end of the source "
       "(120 bytes)"},
      {head + "1 113 1\n", "", {121, 1}},
      {head + "1 1 1\n9 121 121\n", "", {121, 121}},
      // However large a SOURCE size, the places stay far from the largest number.
      {std::string(kSourceMapHeading) +
           "FILE /t.txt\nENCODING UTF-8\nLETTERS folded\nSOURCE 18446744073709551615 00000000deadbeef\n"
           "LINES 99999\n1 9223372036854775807 1\n",
       "line 7: SOURCE-LINE 9223372036854775807 is past the end of the source (18446744073709551615 bytes)"},
      {std::string(kSourceMapHeading) +
           "FILE /t.txt\nENCODING UTF-8\nLETTERS folded\nSOURCE 18446744073709551615 00000000deadbeef\n"
           "LINES 1\n1 4611686018427387905 4611686018427387905\n",
       "",
       {4611686018427387905, 4611686018427387905}},
  };
  for (const Case& c : cases) {
    SourceMap map;
    std::string fault;
    EXPECT_EQ(parse_source_map(c.text, map, fault), c.fault.empty()) << c.text;
    EXPECT_EQ(fault, c.fault) << c.text;
    if (c.fault.empty()) {
      // The last base line is the furthest from the rows, so its place shows any slip in counting
      // on.
      EXPECT_EQ(map.place_of(map.lines), c.last) << c.text;
    }
  }
}

TEST(SourceMap, AMapsHashIsReadInEitherFormAndAMalformedOneIsNamed) {
  // A map written now carries a SHA-256; one written before, the old 16 hex digits, which
  // is still read (in lower case, as the old reader took either) so that its base keeps its
  // source. Anything else in the field is named.
  const std::string head = std::string(kSourceMapHeading) + "FILE /t.txt\nENCODING UTF-8\nLETTERS folded\n";
  const std::string sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    std::string field;  // after "SOURCE 120 "
    std::string hash;   // as read; empty: refused
    SourceHashForm form = SourceHashForm::kSha256;
  };
  const std::string named = "line 5: SOURCE hash '";
  const std::string neither = "' is neither sha256: and 64 hex digits nor an older map's 16 hex digits";
  // The prefix must be in lower case, but hex digits in either case are read and kept in lower
  // case, so hashes can be compared as plain text. The field runs to the end of the line: a good
  // hash with a second one after it is refused as a whole.
  const std::vector<Case> cases = {
      {"sha256:" + sha, "sha256:" + sha, SourceHashForm::kSha256},
      {"SHA256:" + sha, ""},
      {"sha256:" + std::string(sha).replace(0, 2, "BA"), "sha256:" + sha, SourceHashForm::kSha256},
      {"00000000deadbeef", "00000000deadbeef", SourceHashForm::kOld},
      {"00000000DEADBEEF", "00000000deadbeef", SourceHashForm::kOld},
      {"beef", ""},
      {"00000000deadbeeg", ""},
      {"00000000deadbeef0", ""},
      {"sha256:" + sha.substr(1), ""},
      {"sha256:" + sha + "0", ""},
      {"sha256:" + sha.substr(1) + "g", ""},
      {"sha256:", ""},
      {"sha256:" + sha + " 00000000deadbeef", ""},
      {"md5:d41d8cd98f00b204e9800998ecf8427e", ""},
  };
  for (const Case& c : cases) {
    const std::string text = head + "SOURCE 120 " + c.field + "\nLINES 1\n1 1 1\n";
    SourceMap map;
    std::string fault;
    const bool sound = parse_source_map(text, map, fault);
    EXPECT_EQ(sound, !c.hash.empty()) << c.field;
    if (sound) {
      EXPECT_EQ(map.source.hash, c.hash) << c.field;
      EXPECT_EQ(source_hash_form(map.source.hash), c.form) << c.field;
    } else {
      // The fault quotes at most 80 bytes. The longest field here, a full hash with an old one
      // after it, has 71 + 1 + 16 = 88, so it loses its last 8.
      EXPECT_EQ(fault, named + c.field.substr(0, 80) + neither) << c.field;
    }
  }
  // A field too long to quote whole is cut, and its bytes are escaped.
  SourceMap map;
  std::string fault;
  EXPECT_FALSE(
      parse_source_map(head + "SOURCE 120 \x1B[2J" + std::string(100, 'f') + "\nLINES 1\n1 1 1\n", map, fault));
  // The cut is counted in bytes before they are escaped: ESC, [, 2 and J are 4, which leaves 76 of
  // the 100 f's, although ESC takes four characters once written as \x1B.
  EXPECT_EQ(fault, named + "\\x1B[2J" + std::string(76, 'f') + neither);
}

TEST(SourceMap, TheHashOfASourceIsItsSha256AndAnOldMapsHashIsStillMadeTheSame) {
  struct Case {
    std::string bytes;
    std::string sha256;
    std::string old;  // as maps written before SHA-256 have it
  };
  const std::vector<Case> cases = {
      {"", "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "b2442fb6a1fa26a7"},
      {"abc", "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "5cb2672f4d18886d"},
      {"the quick brown fox\n", "sha256:6e459fed18ddb06d57c8e9f0d000c302c7e01389926db6e89884bfbe91a2a5df",
       "0d425b56cf33e000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_hash(c.bytes), c.sha256) << c.bytes;
    // The old form must keep giving these very values, or a map that carries one would no longer
    // match its unchanged source.
    EXPECT_EQ(source_hash(c.bytes, SourceHashForm::kOld), c.old) << c.bytes;
    // However the bytes are cut, the pieces hash as the whole.
    for (const SourceHashForm form : {SourceHashForm::kSha256, SourceHashForm::kOld}) {
      // One byte at a time is the finest cut there is; for the empty text nothing is added at all,
      // and the value must still be that of no bytes.
      SourceHashing pieces(form);
      for (const char byte : c.bytes) pieces.add(std::string_view(&byte, 1));
      EXPECT_EQ(pieces.value(), source_hash(c.bytes, form)) << c.bytes;
    }
  }
  std::string text(1000, 'a');
  const std::string whole = source_hash(text);
  // The first and last bytes, one in the middle, and the two on either side of the first
  // eight-byte boundary.
  for (const std::size_t at : {0u, 7u, 8u, 500u, 999u}) {
    std::string changed = text;
    changed[at] = 'b';
    EXPECT_NE(source_hash(changed), whole) << at;
  }
  EXPECT_NE(source_hash(text.substr(0, 999)), whole);
  // A zero byte at the end counts too: the length is part of what is hashed, and the text does not
  // stop at a zero.
  EXPECT_NE(source_hash(text + '\0'), whole);
}

}  // namespace
}  // namespace quaridex::tools
