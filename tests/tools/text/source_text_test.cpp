/*
 * Checks how a source text is recognised and turned into code page 437 or plain ASCII. The form is
 * settled for the text as a whole: UTF-8 is decoded, other bytes are taken as cp437. A character
 * then keeps its cp437 byte, or gets its nearest ASCII, its base letter or the Latin letters of
 * its script, with '?' as the last resort. Folding turns accented Latin letters into ASCII even
 * where cp437 has them. The single-character functions are tested apart from the whole-text ones,
 * since their empty answers mean different things.
 */
#include "tools/text/source_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quaridex::tools {
namespace {

TEST(SourceText, CharactersBecomeCodePage437) {
  struct Case {
    const char* name;
    std::string source;
    std::string cp437;
  };
  // In valid UTF-8 the two bytes C3 A9 become the one byte 82. Beside a stray FF the same two
  // bytes stay as they are, because a single bad sequence stops the whole text from being decoded.
  // U+263A becomes '?' even though code page 437 has a picture of it for byte 1.
  const std::vector<Case> cases = {
      {"ASCII is kept", "plain text", "plain text"},
      {"UTF-8 with a cp437 form", "caf\xC3\xA9 \xC3\xBC\xC3\x9F \xE2\x96\x91", "caf\x82 \x81\xE1 \xB0"},
      {"UTF-8 without a cp437 form, an ASCII one or Latin letters becomes ?", "a\xE2\x98\xBA \xF0\x9F\x98\x80", "a? ?"},
      {"a letter of another script is written in Latin letters", "\xE4\xB8\xAD \xD0\xBC\xD0\xB8\xD1\x80", "zhong mir"},
      {"a byte-order mark is dropped", "\xEF\xBB\xBFword", "word"},
      {"bytes that are not UTF-8 are cp437", "caf\x82 \x81", "caf\x82 \x81"},
      {"one bad sequence makes the whole text cp437", "\xC3\xA9 and \xFF", "\xC3\xA9 and \xFF"},
      {"an overlong form is not UTF-8", "\xC0\xAF", "\xC0\xAF"},
      {"a truncated sequence at the end is not UTF-8", "ab\xE2\x96", "ab\xE2\x96"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_to_cp437(c.source), c.cp437) << c.name;
  }
}

TEST(SourceText, CharactersWithoutACp437FormBecomeTheirNearestAscii) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp437;
  };
  // One character may give several bytes or none, so the length of the result cannot be told from
  // the source. An e followed by the combining U+0301 comes out as a bare e, while the single
  // character U+00E9 keeps its accent as byte 82.
  const std::vector<Case> cases = {
      {"hyphens and dashes", "a\u2010b\u2011c\u2012d\u2013e\u2014f\u2015g\u2212h", "a-b-c-d-e-f-g-h"},
      {"curly quotes", "\u2018a\u2019 \u201Cb\u201D \u201Ac\u201E", "'a' \"b\" 'c\""},
      {"primes", "5\u2032 6\u2033", "5' 6\""},
      {"the ellipsis", "wait\u2026", "wait..."},
      {"bullets", "\u2022 one \u2023 two \u25E6 three", "* one * two * three"},
      {"no-break and other spaces", "a\u00A0b\u2009c\u202Fd\u3000e", "a b c d e"},
      {"invisible characters are dropped", "co\u00ADop\u200Ber\u2060ate\uFEFF", "cooperate"},
      {"combining marks are dropped", "e\u0301te\u0301", "ete"},
      {"letters without a cp437 form by their base letter", "\u0101 \u0151 \u0142 \u0160koda \u1EA1", "a o l Skoda a"},
      {"letters with a cp437 form keep it", "\u00E9\u00DF\u00E6", "\x82\xE1\x91"},
      {"fullwidth letters", "\uFF21\uFF42", "Ab"},
      {"ligatures", "\uFB01nd \uFB02ow", "find flow"},
      {"C1 controls are blanks", "a\u0085b", "a b"},
      {"symbols", "\u20AC5 \u00A9 \u2122 \u2192", "EUR5 (C) TM ->"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_to_cp437(c.utf8), c.cp437) << c.name;
  }
}

TEST(SourceText, FoldingWritesEveryLetterAsAsciiLetters) {
  struct Case {
    char32_t code_point;
    std::string folded;
  };
  const std::vector<Case> letters = {{U'\u00E9', "e"},  {U'\u00C9', "E"},  {U'\u00DF', "ss"}, {U'\u00E6', "ae"},
                                     {U'\u00C6', "AE"}, {U'\u00F8', "o"},  {U'\u0141', "L"},  {U'\u0151', "o"},
                                     {U'\u0153', "oe"}, {U'\u00FE', "th"}, {U'\u1E9E', "SS"}, {U'\u00F1', "n"}};
  // C++20 streams refuse a char32_t, so the code point is printed as a long.
  for (const Case& c : letters) EXPECT_EQ(fold_to_ascii(c.code_point), c.folded) << static_cast<long>(c.code_point);
  // An empty answer says that folding has nothing to offer, not that the character is dropped: 'a'
  // is already ASCII, and the pound sign keeps its cp437 byte in the texts below.
  for (const char32_t other : {U'a', U'Z', U'1', U'\u00A3', U'\u03B1', U'\u4E2D'}) {
    EXPECT_EQ(fold_to_ascii(other), "") << static_cast<long>(other);
  }
  struct Text {
    const char* name;
    std::string text;
    std::string folded;
  };
  // The cp437 literal is broken after \xE1 because a hex escape swallows every hex digit that
  // follows, and the e of "Strasse" would become part of it. The pound sign comes out as byte 9C,
  // so folded text is not bound to be pure ASCII.
  const std::vector<Text> texts = {
      {"UTF-8", "Stra\u00DFe caf\u00E9 \u00C6sop \u00D8re na\u00EFve", "Strasse cafe AEsop Ore naive"},
      {"cp437 bytes",
       "caf\x82 Stra\xE1"
       "e \x91on",
       "cafe Strasse aeon"},
      {"other scripts in Latin letters, a sign as cp437 has it", "\u03B1\u03B2 \u4E2D \u00A3", "ab zhong \x9C"},
      {"typography as without folding", "\u201Cna\u00EFve\u201D\u2014yes\u2026", "\"naive\"-yes..."},
  };
  for (const Text& t : texts) EXPECT_EQ(fold_to_ascii(t.text), t.folded) << t.name;
}

// Folding is ICU's for Latin letters with a case, and only for them: the fullwidth letters
// are typography, the ordinal indicators have cp437 bytes, and the letters of other scripts
// are written in Latin letters with the rest of their words.
TEST(SourceText, FoldingIsOnlyForLatinLettersWithACase) {
  struct Case {
    char32_t code_point;
    std::string folded;
  };
  // An empty answer here does not decide the final text: the fullwidth A is not folded, yet a
  // whole text still gets its "A" from the typography step.
  const std::vector<Case> cases = {
      {U'\u0138', "q"},  {U'\u0253', "b"}, {U'\u1D04', "C"}, {U'\uA733', "aa"}, {U'\uFB03', "ffi"},
      {U'\u01C5', "Dz"}, {U'\uFF21', ""},  {U'\u00AA', ""},  {U'\u00B5', ""},   {U'\u02BC', ""},
      {U'\u0436', ""},   {U'\u00D7', ""},  {U'\u2013', ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_to_ascii(c.code_point), c.folded) << static_cast<long>(c.code_point);
  // A thread of its own asks ICU afresh.
  std::string other_thread;
  // The answers are copied into a string inside the thread, so the check does not depend on how
  // long the viewed text lives. The join must come before the comparison: it makes the write
  // visible here, and a thread destroyed unjoined ends the program.
  std::thread([&] {
    other_thread = std::string(fold_to_ascii(U'\u0151')) + std::string(fold_to_ascii(U'\u0138'));
  }).join();
  EXPECT_EQ(other_thread, "oq");
}

// The nearest ASCII of typography is ICU's Latin-ASCII where it has one that fits, and the
// house's own where it leaves a character as it is or writes one that does not fit.
TEST(SourceText, TheNearestAsciiOfTypography) {
  struct Case {
    char32_t code_point;
    // Three kinds of answer: some text to write, an empty string for a character to be dropped,
    // such as U+00AD, and no value where there is no nearest ASCII, such as U+2605. Taking the
    // last two for the same would lose characters silently.
    std::optional<std::string> ascii;
  };
  const std::vector<Case> cases = {
      // ICU's.
      {U'\u2013', "-"},
      {U'\u2026', "..."},
      {U'\u201C', "\""},
      {U'\u2192', "->"},
      {U'\u00A0', " "},
      {U'\u02BC', "'"},
      {U'\u2039', "<"},
      // Where ICU writes another.
      {U'\u00AD', ""},
      {U'\u00D7', "x"},
      {U'\u201E', "\""},
      {U'\u201A', "'"},
      {U'\u00BE', "3/4"},
      // Where ICU leaves it.
      {U'\u2022', "*"},
      {U'\u20AC', "EUR"},
      {U'\u00B9', "1"},
      {U'\u200B', ""},
      {U'\uFEFF', ""},
      // Neither, so '?' or the Latin letters of its script.
      {U'\u2605', std::nullopt},
      {U'\u0436', std::nullopt},
      {U'\u00E9', std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> ascii = nearest_ascii(c.code_point);
    EXPECT_EQ(ascii.has_value(), c.ascii.has_value()) << static_cast<long>(c.code_point);
    // EXPECT_EQ lets the test go on after a mismatch, so both sides must hold a value before they
    // are read.
    if (ascii && c.ascii) {
      EXPECT_EQ(*ascii, *c.ascii) << static_cast<long>(c.code_point);
    }
  }
}

TEST(SourceText, TheSlotFormOfABaseTextIsRecognised) {
  // A slot is 78 bytes: four blanks, 72 characters of text and CR LF.
  const std::string slot = "    " + std::string(72, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string source;
    SourceForm form;
  };
  // Most refused cases have a fitting length, so that one rule at a time is tried: 4 + 3 + 69 + 2
  // is again 78, and just the line feed inside gives it away. A last piece of 76 bytes passes
  // after a whole slot but not alone. Plain ASCII counts as cp437, since its bytes are the same in
  // both.
  const std::vector<Case> cases = {
      {"whole slots", slot + slot, SourceForm::kSlots},
      {"the last slot without its CR LF", slot + slot.substr(0, 76), SourceForm::kSlots},
      {"a lone line of 76 characters is a plain text", slot.substr(0, 76), SourceForm::kCp437},
      {"a prefix that is not blanks", slot + "1234" + slot.substr(4), SourceForm::kCp437},
      {"a line end inside a slot's text", slot + "    a\nb" + std::string(69, ' ') + "\r\n", SourceForm::kCp437},
      {"slots without CR LF", slot + "    " + std::string(74, 'y'), SourceForm::kCp437},
      {"a length that is not whole slots", slot + "ab", SourceForm::kCp437},
      {"an empty source", "", SourceForm::kCp437},
      {"UTF-8", "caf\u00E9\n", SourceForm::kUtf8},
      {"plain ASCII", "cafe\n", SourceForm::kCp437},
  };
  for (const Case& c : cases) EXPECT_EQ(source_form(c.source), c.form) << c.name;
}

}  // namespace
}  // namespace quaridex::tools
