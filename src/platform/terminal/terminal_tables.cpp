/*
 * Translates between PC screen and keyboard codes and what a terminal offers, using constant
 * tables and functions that keep no state. For colour, colour_support picks a level, and that same
 * level has to go to style_for, colour_pairs_needed and pair_colours, because a pair number means
 * something different at each level. Cell bytes and cursor shapes become glyphs and looks. In the
 * other direction, characters and ncurses key names become keystrokes, and
 * escape_sequence_complete tells a caller that collects the bytes after an ESC when to stop.
 */
#include "platform/terminal/terminal_tables.hpp"

#include <array>

#include "platform/cp437.hpp"
#include "platform/pc_keys.hpp"

namespace quaridex::platform::terminal {

namespace {

// PC colour 0 to 7 -> terminal colour: black, blue, green, cyan, red, magenta, brown, grey
// against black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 8> kTerminalColour{0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kLightGrey = 7;
constexpr int kBright = 8;
constexpr std::uint8_t kBlinkBit = 0x80;

struct LineByte {
  std::uint8_t byte;
  LineDrawing drawing;
};

// Every single, double and mixed line byte of code page 437 (0xB3 to 0xDA) as the nearest
// line-drawing character a terminal has; they have single lines only.
constexpr LineByte kLineBytes[] = {
    {0xB3, LineDrawing::kVertical},   {0xB4, LineDrawing::kRightTee},   {0xB5, LineDrawing::kRightTee},
    {0xB6, LineDrawing::kRightTee},   {0xB7, LineDrawing::kUpperRight}, {0xB8, LineDrawing::kUpperRight},
    {0xB9, LineDrawing::kRightTee},   {0xBA, LineDrawing::kVertical},   {0xBB, LineDrawing::kUpperRight},
    {0xBC, LineDrawing::kLowerRight}, {0xBD, LineDrawing::kLowerRight}, {0xBE, LineDrawing::kLowerRight},
    {0xBF, LineDrawing::kUpperRight}, {0xC0, LineDrawing::kLowerLeft},  {0xC1, LineDrawing::kBottomTee},
    {0xC2, LineDrawing::kTopTee},     {0xC3, LineDrawing::kLeftTee},    {0xC4, LineDrawing::kHorizontal},
    {0xC5, LineDrawing::kCross},      {0xC6, LineDrawing::kLeftTee},    {0xC7, LineDrawing::kLeftTee},
    {0xC8, LineDrawing::kLowerLeft},  {0xC9, LineDrawing::kUpperLeft},  {0xCA, LineDrawing::kBottomTee},
    {0xCB, LineDrawing::kTopTee},     {0xCC, LineDrawing::kLeftTee},    {0xCD, LineDrawing::kHorizontal},
    {0xCE, LineDrawing::kCross},      {0xCF, LineDrawing::kBottomTee},  {0xD0, LineDrawing::kBottomTee},
    {0xD1, LineDrawing::kTopTee},     {0xD2, LineDrawing::kTopTee},     {0xD3, LineDrawing::kLowerLeft},
    {0xD4, LineDrawing::kLowerLeft},  {0xD5, LineDrawing::kUpperLeft},  {0xD6, LineDrawing::kUpperLeft},
    {0xD7, LineDrawing::kCross},      {0xD8, LineDrawing::kCross},      {0xD9, LineDrawing::kLowerRight},
    {0xDA, LineDrawing::kUpperLeft},
};

struct NamedKey {
  std::string_view name;
  KeyStroke key;
};

// The special keys ncurses reports, as the PC keyboard gave them. The keypad's corner keys
// stand for Home, PgUp, End and PgDn as they do on the PC's keypad; some terminals send Find
// and Select for Home and End. Shift-Tab and Shift-F1 to Shift-F10 have their own scan codes.
constexpr NamedKey kNamedKeys[] = {
    {"KEY_UP", KeyStroke{0, kScanUp}},
    {"KEY_DOWN", KeyStroke{0, kScanDown}},
    {"KEY_LEFT", KeyStroke{0, kScanLeft}},
    {"KEY_RIGHT", KeyStroke{0, kScanRight}},
    {"KEY_IC", KeyStroke{0, kScanIns}},
    {"KEY_DC", KeyStroke{0, kScanDel}},
    {"KEY_HOME", KeyStroke{0, kScanHome}},
    {"KEY_END", KeyStroke{0, kScanEnd}},
    {"KEY_PPAGE", KeyStroke{0, kScanPageUp}},
    {"KEY_NPAGE", KeyStroke{0, kScanPageDown}},
    {"KEY_A1", KeyStroke{0, kScanHome}},
    {"KEY_A3", KeyStroke{0, kScanPageUp}},
    {"KEY_C1", KeyStroke{0, kScanEnd}},
    {"KEY_C3", KeyStroke{0, kScanPageDown}},
    {"KEY_FIND", KeyStroke{0, kScanHome}},
    {"KEY_SELECT", KeyStroke{0, kScanEnd}},
    {"KEY_BACKSPACE", KeyStroke{8, kScanBackspace}},
    {"KEY_ENTER", KeyStroke{13, kScanEnter}},
    {"KEY_BTAB", KeyStroke{0, kScanTab}},
    {"KEY_F(1)", KeyStroke{0, 59}},
    {"KEY_F(2)", KeyStroke{0, 60}},
    {"KEY_F(3)", KeyStroke{0, 61}},
    {"KEY_F(4)", KeyStroke{0, 62}},
    {"KEY_F(5)", KeyStroke{0, 63}},
    {"KEY_F(6)", KeyStroke{0, 64}},
    {"KEY_F(7)", KeyStroke{0, 65}},
    {"KEY_F(8)", KeyStroke{0, 66}},
    {"KEY_F(9)", KeyStroke{0, 67}},
    {"KEY_F(10)", KeyStroke{0, 68}},
    {"KEY_F(11)", KeyStroke{0, 133}},
    {"KEY_F(12)", KeyStroke{0, 134}},
    {"KEY_F(13)", KeyStroke{0, 84}},  // Shift-F1
    {"KEY_F(14)", KeyStroke{0, 85}},
    {"KEY_F(15)", KeyStroke{0, 86}},
    {"KEY_F(16)", KeyStroke{0, 87}},
    {"KEY_F(17)", KeyStroke{0, 88}},
    {"KEY_F(18)", KeyStroke{0, 89}},
    {"KEY_F(19)", KeyStroke{0, 90}},
    {"KEY_F(20)", KeyStroke{0, 91}},
    {"KEY_F(21)", KeyStroke{0, 92}},
    {"KEY_F(22)", KeyStroke{0, 93}},  // Shift-F10
};

}  // namespace

// The low three bits go through the table and bit 3 is carried over: PC 12 has low bits 4, which
// map to 1, and with the 8 kept the result is 9. The masks hold the result within 0 to 15 whatever
// is passed in.
int terminal_colour(int pc_colour) {
  const int base = kTerminalColour[static_cast<std::size_t>(pc_colour & 7)];
  return base | (pc_colour & kBright);
}

TerminalStyle style_for(std::uint8_t attribute, ColourSupport support) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 7;
  TerminalStyle style;
  style.blink = (attribute & kBlinkBit) != 0;
  switch (support) {
    // The colours stay -1 and the pair stays 0, so only the flags tell cells apart: 0x1F is bold,
    // 0x71 is reversed, 0x17 is neither.
    case ColourSupport::kMonochrome:
      style.bold = (foreground & kBright) != 0;
      style.reverse = background == kLightGrey;
      return style;
    // Bold stands in for the bright bit, so 8 foregrounds by 8 backgrounds are enough. For 0x1C
    // the foreground is red (terminal 1) in bold, the background blue (terminal 4), and the pair 1
    // * 8 + (4 ^ 7) = 11.
    case ColourSupport::kEight:
      style.foreground = terminal_colour(foreground & 7);
      style.background = terminal_colour(background);
      style.bold = (foreground & kBright) != 0;
      // Light grey on black lands on pair 0, the terminal's default colours.
      style.pair = background * 8 + ((foreground & 7) ^ kLightGrey);
      return style;
    // Numbering starts at 1, so pair 0 is not used here: 0x1C gives 1 + 1 * 16 + 12 = 29, and
    // background 7 with foreground 15 gives the highest, 128.
    case ColourSupport::kSixteen:
      style.foreground = terminal_colour(foreground);
      style.background = terminal_colour(background);
      style.pair = 1 + background * 16 + foreground;
      return style;
  }
  return style;
}

// One more than the highest pair style_for can return at each level (0, 63 and 128). A change to
// its pair formulas must be matched here, as colour_support takes these counts as its minimum.
int colour_pairs_needed(ColourSupport support) {
  switch (support) {
    case ColourSupport::kMonochrome: return 1;
    case ColourSupport::kEight: return 64;
    case ColourSupport::kSixteen: return 1 + 8 * 16;
  }
  return 1;
}

// Undoes the pair arithmetic of style_for, and the two must stay in step or cells get the wrong
// colours. On eight colours pair 11 gives (11 % 8) ^ 7 = 4, red, on 11 / 8 = 1, blue; on sixteen,
// pair 29 gives 28 % 16 = 12 on 28 / 16 = 1.
void pair_colours(int pair, ColourSupport support, int& foreground, int& background) {
  foreground = -1;
  background = -1;
  if (support == ColourSupport::kEight) {
    foreground = terminal_colour((pair % 8) ^ kLightGrey);
    background = terminal_colour(pair / 8);
  } else if (support == ColourSupport::kSixteen) {
    foreground = terminal_colour((pair - 1) % 16);
    background = terminal_colour((pair - 1) / 16);
  }
}

ColourSupport colour_support(bool has_colours, int colours, int pairs, bool no_colour) {
  if (no_colour || !has_colours) return ColourSupport::kMonochrome;
  // The richest level is tried first and needs both limits: 256 colours with only 64 pairs miss
  // the 129 pairs wanted here and get eight colours.
  if (colours >= 16 && pairs >= colour_pairs_needed(ColourSupport::kSixteen)) return ColourSupport::kSixteen;
  if (colours >= 8 && pairs >= colour_pairs_needed(ColourSupport::kEight)) return ColourSupport::kEight;
  return ColourSupport::kMonochrome;
}

bool no_colour_requested(const char* value) { return value != nullptr && value[0] != '\0'; }

Glyph glyph_for(std::uint8_t byte, bool utf8) {
  if (utf8) return Glyph{cp437_to_unicode(byte), LineDrawing::kNone};
  if (byte == 0) return Glyph{U' ', LineDrawing::kNone};
  if (byte >= 0x20 && byte < 0x7F) return Glyph{byte, LineDrawing::kNone};
  // Only bytes outside printable ASCII get this far. 0xC9 finds the upper left corner; 0xB0 or
  // 0x7F finds nothing and becomes '?'.
  for (const LineByte& line : kLineBytes) {
    if (line.byte == byte) return Glyph{U' ', line.drawing};
  }
  return Glyph{U'?', LineDrawing::kNone};
}

CursorLook cursor_look(CursorShape shape) {
  if ((shape.start_line & 0x20) != 0) return CursorLook::kHidden;
  const int height = shape.end_line - (shape.start_line & 0x1F) + 1;
  return height <= 2 ? CursorLook::kUnderline : CursorLook::kBlock;
}

KeyStroke key_for_character(char32_t character, bool utf8) {
  // These codes are settled before the ASCII branch below, which would otherwise pass them to
  // ordinary_key; 8 and 127 must give the same keystroke.
  switch (character) {
    case 8:
    case 127: return KeyStroke{8, kScanBackspace};
    case 13: return KeyStroke{13, kScanEnter};
    case 0: return extended_key(3);  // Ctrl-@, as Ctrl-2 gave it
    default: break;
  }
  if (character < 0x80) return ordinary_key(static_cast<std::uint8_t>(character));
  if (!utf8) {
    return character < 0x100 ? KeyStroke{static_cast<std::uint8_t>(character), 0} : kUnknownKey;
  }
  // A code point with no byte in the code page still yields one whole keystroke, kUnknownKey.
  const auto byte = unicode_to_cp437(character);
  return byte ? KeyStroke{*byte, 0} : kUnknownKey;
}

// The match is exact, parentheses included, so "KEY_F(12)" is found while "KEY_F(23)" falls
// through to kUnknownKey.
KeyStroke key_for_name(std::string_view curses_name) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == curses_name) return named.key;
  }
  return kUnknownKey;
}

// Only the latest byte is tested as the end of a CSI, so call this after each byte is added: "[",
// "[1" and "[15" are incomplete, "[15~" is whole.
bool escape_sequence_complete(std::string_view after_escape) {
  if (after_escape.empty()) return false;
  const char introducer = after_escape.front();
  if (introducer == 'O') return after_escape.size() >= 2;
  if (introducer != '[') return true;  // a character typed with Alt
  // '[' is 0x5B, inside the final byte range, so without this check the introducer would end its
  // own sequence.
  if (after_escape.size() < 2) return false;
  // The Linux console sends F1 to F5 as ESC [ [ A and so on.
  if (after_escape.size() == 2 && after_escape[1] == '[') return false;
  // A control byte or one above 0x7E also ends the sequence, so a malformed one cannot go on
  // taking in later keys.
  const auto last = static_cast<unsigned char>(after_escape.back());
  return (last >= 0x40 && last <= 0x7E) || last < 0x20 || last > 0x7E;
}

}  // namespace quaridex::platform::terminal
