/*
 * Checks the translations between the PC's screen and keyboard codes and those of a terminal, by
 * plain calls that need no terminal. On the way out, an attribute byte and the colour support
 * become a style with a colour pair, a code page 437 byte becomes a glyph, and a cursor shape
 * becomes a look. On the way in, characters and curses key names become PC keystrokes, and an
 * escape sequence is judged whole or unfinished. The tests share no state; the tables name the
 * failing row in the message.
 */
#include "platform/terminal/terminal_tables.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/pc_keys.hpp"

namespace quaridex::platform::terminal {
namespace {

TEST(TerminalColour, SwapsBlueWithRedAndCyanWithBrown) {
  struct Row {
    int pc;
    int terminal;
  };
  // The PC counts blue as 1 and red as 4, the terminal the other way round, so bits 0 and 2 change
  // places while green (2) and brightness (8) stay. PC 3 (0011) becomes 6 (0110), and 14 (1110)
  // becomes 11 (1011).
  constexpr Row kRows[] = {{0, 0}, {1, 4},  {2, 2},   {3, 6},   {4, 1},  {5, 5},   {6, 3},   {7, 7},
                           {8, 8}, {9, 12}, {10, 10}, {11, 14}, {12, 9}, {13, 13}, {14, 11}, {15, 15}};
  for (const Row& row : kRows) EXPECT_EQ(terminal_colour(row.pc), row.terminal) << "PC colour " << row.pc;
}

struct StyleRow {
  std::uint8_t attribute;
  ColourSupport support;
  // In order: foreground and background in the terminal's numbering, the colour pair, then bold,
  // reverse and blink.
  TerminalStyle style;
  const char* what;
};

TEST(StyleFor, ShowsTheSystemsAttributesOnEachKindOfTerminal) {
  using enum ColourSupport;
  // Bits 0-3 of an attribute are the foreground, 4-6 the background, 7 blink. With sixteen colours
  // the pair is 1 + background * 16 + foreground, in PC numbers: 0x1C gives 1 + 16 + 12 = 29. With
  // eight it is background * 8 + (7 - foreground without its bright bit), which puts 0x07 on pair
  // 0; 0x1C gives 8 + (7 - 4) = 11, and bold stands for the bright bit. Monochrome keeps the
  // default colours (-1) and shows a light grey background as reverse.
  const StyleRow kRows[] = {
      {0x57, kSixteen, {7, 5, 1 + 5 * 16 + 7, false, false, false}, "query background"},
      {0x17, kSixteen, {7, 4, 1 + 1 * 16 + 7, false, false, false}, "window"},
      {0x71, kSixteen, {4, 7, 1 + 7 * 16 + 1, false, false, false}, "ERROR title"},
      {0x1C, kSixteen, {9, 4, 1 + 1 * 16 + 12, false, false, false}, "colour highlight"},
      {0x1F, kSixteen, {15, 4, 1 + 1 * 16 + 15, false, false, false}, "mono highlight"},
      {0x07, kSixteen, {7, 0, 1 + 7, false, false, false}, "exit screen"},
      {0x9E, kSixteen, {11, 4, 1 + 1 * 16 + 14, false, false, true}, "blink bit"},
      {0x57, kEight, {7, 5, 5 * 8 + 0, false, false, false}, "eight: query background"},
      {0x17, kEight, {7, 4, 1 * 8 + 0, false, false, false}, "eight: window"},
      {0x71, kEight, {4, 7, 7 * 8 + 6, false, false, false}, "eight: ERROR title"},
      {0x1C, kEight, {1, 4, 1 * 8 + 3, true, false, false}, "eight: colour highlight in bold"},
      {0x1F, kEight, {7, 4, 1 * 8 + 0, true, false, false}, "eight: mono highlight in bold"},
      {0x07, kEight, {7, 0, 0, false, false, false}, "eight: exit screen on pair 0"},
      {0x57, kMonochrome, {-1, -1, 0, false, false, false}, "mono: query background plain"},
      {0x17, kMonochrome, {-1, -1, 0, false, false, false}, "mono: window plain"},
      {0x71, kMonochrome, {-1, -1, 0, false, true, false}, "mono: ERROR title reversed"},
      {0x1C, kMonochrome, {-1, -1, 0, true, false, false}, "mono: colour highlight bold"},
      {0x1F, kMonochrome, {-1, -1, 0, true, false, false}, "mono: mono highlight bold"},
      {0x07, kMonochrome, {-1, -1, 0, false, false, false}, "mono: exit screen plain"},
      {0x7F, kMonochrome, {-1, -1, 0, true, true, false}, "mono: bright on light grey"},
  };
  for (const StyleRow& row : kRows) EXPECT_EQ(style_for(row.attribute, row.support), row.style) << row.what;
}

TEST(StyleFor, EveryAttributeHasItsOwnPairWithTheRightColours) {
  for (ColourSupport support : {ColourSupport::kEight, ColourSupport::kSixteen}) {
    std::set<int> pairs;
    // Stops below 0x80 because bit 7 is blink, which does not change the pair: 0x9E above has the
    // pair of 0x1E.
    for (int attribute = 0; attribute < 0x80; ++attribute) {
      const TerminalStyle style = style_for(static_cast<std::uint8_t>(attribute), support);
      const std::string row = "attribute " + std::to_string(attribute);
      ASSERT_GE(style.pair, 0) << row;
      ASSERT_LT(style.pair, colour_pairs_needed(support)) << row;
      if (style.pair != 0) {
        int foreground = 0;
        int background = 0;
        // The way back from a pair number must give the colours the style claims; otherwise a pair
        // would be set up in other colours than the style expects.
        pair_colours(style.pair, support, foreground, background);
        EXPECT_EQ(foreground, style.foreground) << row;
        EXPECT_EQ(background, style.background) << row;
      } else {
        // Pair 0 is the terminal's own default, light grey on black.
        EXPECT_EQ(style.foreground, 7) << row;
        EXPECT_EQ(style.background, 0) << row;
      }
      // With eight colours a bright attribute shares the pair of its dim twin and differs by bold,
      // so just the 64 dim ones are collected. The set drops duplicates: its size falls short if
      // two collected attributes share a pair.
      if (support == ColourSupport::kSixteen || (attribute & 8) == 0) pairs.insert(style.pair);
    }
    EXPECT_EQ(pairs.size(), support == ColourSupport::kSixteen ? 128u : 64u) << "distinct pairs";
  }
}

TEST(ColourSupport, NeedsEnoughColoursAndPairsAndNoNoColor) {
  struct Row {
    bool has;
    int colours;
    int pairs;
    bool no_colour;
    ColourSupport expected;
    const char* what;
  };
  using enum ColourSupport;
  // Sixteen colours need 8 * 16 + 1 = 129 pairs, eight need 8 * 8 = 64; one pair fewer drops to
  // the next level down. The last row shows that the no-colour request wins over any number of
  // colours.
  constexpr Row kRows[] = {
      {true, 256, 65536, false, kSixteen, "256 colours"},
      {true, 16, 129, false, kSixteen, "just sixteen"},
      {true, 16, 128, false, kEight, "sixteen colours, too few pairs"},
      {true, 8, 64, false, kEight, "eight colours"},
      {true, 8, 63, false, kMonochrome, "too few pairs for eight"},
      {false, -1, -1, false, kMonochrome, "no colours"},
      {true, 256, 65536, true, kMonochrome, "NO_COLOR"},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(colour_support(row.has, row.colours, row.pairs, row.no_colour), row.expected) << row.what;
  }
}

TEST(NoColourRequested, CountsOnlyWhenSetAndNotEmpty) {
  EXPECT_FALSE(no_colour_requested(nullptr)) << "unset";
  EXPECT_FALSE(no_colour_requested("")) << "empty";
  EXPECT_TRUE(no_colour_requested("1")) << "1";
  // The value is not read as a number or a yes/no: "0" asks for no colour just as "1" does.
  EXPECT_TRUE(no_colour_requested("0")) << "any value";
}

TEST(GlyphFor, ShowsEveryByteThroughCodePage437WithUtf8) {
  struct Row {
    std::uint8_t byte;
    char32_t code_point;
  };
  // Bytes below 32 and 0x7F are pictures here, not control codes, except that 0x00 shows as a
  // space. 0xFF is the no-break space, not an ordinary one.
  constexpr Row kRows[] = {{0xC9, U'╔'}, {0xCD, U'═'}, {0xBB, U'╗'}, {0xBA, U'║'}, {0xC8, U'╚'},
                           {0xBC, U'╝'}, {0xCC, U'╠'}, {0xB9, U'╣'}, {0x00, U' '}, {0x01, U'☺'},
                           {'A', U'A'},  {0x7F, U'⌂'}, {0x82, U'é'}, {0xE1, U'ß'}, {0xFF, U'\u00A0'}};
  for (const Row& row : kRows) {
    // The cast to int prints the number; a std::uint8_t would go to the stream as a raw character.
    EXPECT_EQ(glyph_for(row.byte, true), (Glyph{row.code_point, LineDrawing::kNone})) << "byte " << int(row.byte);
  }
}

TEST(GlyphFor, FallsBackToLineDrawingAndQuestionMarksWithoutUtf8) {
  struct Row {
    std::uint8_t byte;
    Glyph glyph;
  };
  using enum LineDrawing;
  // A frame byte leaves a space as its character and names the line piece instead. Double and
  // single frames fall together: 0xC9 and 0xDA are both the upper left corner. Other bytes outside
  // printable ASCII become '?', apart from 0x00, which stays blank.
  constexpr Row kRows[] = {
      {0xC9, {U' ', kUpperLeft}}, {0xCD, {U' ', kHorizontal}}, {0xBB, {U' ', kUpperRight}}, {0xBA, {U' ', kVertical}},
      {0xC8, {U' ', kLowerLeft}}, {0xBC, {U' ', kLowerRight}}, {0xCC, {U' ', kLeftTee}},    {0xB9, {U' ', kRightTee}},
      {0xDA, {U' ', kUpperLeft}}, {0xC5, {U' ', kCross}},      {0xCB, {U' ', kTopTee}},     {0xCA, {U' ', kBottomTee}},
      {'A', {U'A', kNone}},       {' ', {U' ', kNone}},        {0x00, {U' ', kNone}},       {0x01, {U'?', kNone}},
      {0x7F, {U'?', kNone}},      {0x82, {U'?', kNone}},       {0xB0, {U'?', kNone}},       {0xDB, {U'?', kNone}},
      {0xFF, {U'?', kNone}},
  };
  for (const Row& row : kRows) EXPECT_EQ(glyph_for(row.byte, false), row.glyph) << "byte " << int(row.byte);
}

// The range ends at 0xDA because 0xDB, the full block, has no line piece and is a '?' in the table
// above.
TEST(GlyphFor, EveryFrameByteBetweenB3AndDAHasALineCharacter) {
  for (int byte = 0xB3; byte <= 0xDA; ++byte) {
    EXPECT_NE(glyph_for(static_cast<std::uint8_t>(byte), false).line_drawing, LineDrawing::kNone) << "byte " << byte;
  }
}

TEST(CursorLook, HiddenUnderlineOrBlock) {
  struct Row {
    CursorShape shape;
    CursorLook look;
    const char* what;
  };
  using enum CursorLook;
  // A shape is its first and last scan line. Bit 0x20 in the first hides the cursor whatever the
  // rest says: 0x26 is 0x20 + 6. Otherwise {6, 7} and {0, 0}, two lines or one, are an underline,
  // while {4, 7} and {8, 12}, four lines or five, are a block.
  constexpr Row kRows[] = {
      {{6, 7}, kUnderline, "normal, colour"},     {{11, 12}, kUnderline, "normal, mono"},
      {{4, 7}, kBlock, "insert, colour"},         {{8, 12}, kBlock, "insert, mono"},
      {{0x26, 7}, kHidden, "hidden normal"},      {{0x24, 7}, kHidden, "hidden insert"},
      {{0, 0}, kUnderline, "the shape at start"},
  };
  for (const Row& row : kRows) EXPECT_EQ(cursor_look(row.shape), row.look) << row.what;
}

TEST(KeyForCharacter, GivesThePcKeystroke) {
  struct Row {
    char32_t character;
    bool utf8;
    KeyStroke key;
    const char* what;
  };
  // A keystroke is the character, then the scan code of the physical key, so shifted characters
  // share a code: '1' and '!' are both on key 2. Characters beyond ASCII have scan code 0. The
  // value 0xE9 shows what the flag does: with UTF-8 it is é and turns into byte 0x82, without it
  // the byte passes through unchanged.
  constexpr Row kRows[] = {
      {127, true, {8, 14}, "DEL is Backspace"},
      {8, true, {8, 14}, "BS is Backspace"},
      {13, true, {13, 28}, "Enter"},
      {10, true, {10, 28}, "line feed (Ctrl-J)"},
      {27, true, {27, 1}, "Esc"},
      {9, true, {9, 15}, "Tab"},
      {26, true, {26, 44}, "Ctrl-Z on the Z key"},
      {'a', true, {'a', 30}, "a"},
      {'A', true, {'A', 30}, "shifted A"},
      {'1', true, {'1', 2}, "digit 1"},
      {'0', true, {'0', 11}, "digit 0"},
      {'/', true, {'/', 53}, "slash"},
      {'&', true, {'&', 8}, "ampersand"},
      {'|', true, {'|', 43}, "bar"},
      {'!', true, {'!', 2}, "exclamation mark"},
      {' ', true, {' ', 57}, "space"},
      {U'é', true, {0x82, 0}, "e acute in code page 437"},
      {U'€', true, {0, 0}, "no code page 437 byte"},
      {0xE9, false, {0xE9, 0}, "a byte without UTF-8"},
      {0, true, {0, 3}, "Ctrl-@"},
  };
  for (const Row& row : kRows) EXPECT_EQ(key_for_character(row.character, row.utf8), row.key) << row.what;
}

TEST(KeyForName, GivesTheExtendedKeys) {
  struct Row {
    const char* name;
    KeyStroke key;
  };
  // Extended keys have character 0 and are told apart by scan code. F1 to F10 run from 59 to 68,
  // but F11 jumps to 133, and curses' F13 is the PC's Shift-F1, 84. Backspace and Enter keep their
  // characters, matching what key_for_character gives. A name without a PC key, or an empty one,
  // gives kUnknownKey.
  constexpr Row kRows[] = {
      {"KEY_UP", {0, 72}},    {"KEY_DOWN", {0, 80}},      {"KEY_LEFT", {0, 75}},      {"KEY_RIGHT", {0, 77}},
      {"KEY_IC", {0, 82}},    {"KEY_DC", {0, 83}},        {"KEY_HOME", {0, 71}},      {"KEY_END", {0, 79}},
      {"KEY_PPAGE", {0, 73}}, {"KEY_NPAGE", {0, 81}},     {"KEY_F(1)", {0, 59}},      {"KEY_F(2)", {0, 60}},
      {"KEY_F(5)", {0, 63}},  {"KEY_F(10)", {0, 68}},     {"KEY_F(11)", {0, 133}},    {"KEY_F(13)", {0, 84}},
      {"KEY_A1", {0, 71}},    {"KEY_C3", {0, 81}},        {"KEY_BACKSPACE", {8, 14}}, {"KEY_ENTER", {13, 28}},
      {"KEY_BTAB", {0, 15}},  {"KEY_SLEFT", kUnknownKey}, {"KEY_F(40)", kUnknownKey}, {"", kUnknownKey},
  };
  for (const Row& row : kRows) EXPECT_EQ(key_for_name(row.name), row.key) << row.name;
}

TEST(EscapeSequenceComplete, TakesAWholeSequenceAsOneKey) {
  struct Row {
    const char* after_escape;
    bool complete;
  };
  // After "[", digits and semicolons are parameters and a final letter or "~" ends the sequence;
  // "[[" and "O" each wait for one more character. Any other character, such as "x", is complete
  // at once. Another escape inside a sequence ends it too, so that a broken one does not keep the
  // reader waiting.
  constexpr Row kRows[] = {
      {"", false},    {"[", false}, {"[1", false},      {"[1;5", false},   {"[1;5C", true},
      {"[99~", true}, {"[A", true}, {"[[", false},      {"[[A", true},     {"O", false},
      {"OP", true},   {"x", true},  {"[<0;1;2M", true}, {"[12\x1b", true},
  };
  for (const Row& row : kRows) {
    EXPECT_EQ(escape_sequence_complete(row.after_escape), row.complete) << "ESC " << row.after_escape;
  }
}

}  // namespace
}  // namespace quaridex::platform::terminal
