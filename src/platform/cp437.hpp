#pragma once
// Code page 437, the PC's character set: the terminal paints cells with it, and the
// command-line tool encodes text into it and decodes rows out of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quaridex::platform {

// The Unicode code point that shows byte `b` on screen. Bytes 1 to 31 and 127 are the PC's
// glyphs (smileys, arrows, the house); byte 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t b);

// The byte whose glyph is `code_point`, if code page 437 has one. ASCII maps to itself.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

// The cp437 bytes shown as UTF-8; control bytes below 32 are kept as they are when
// `keep_controls` is set (the tool prints rows this way), else shown as their glyphs.
std::string cp437_to_utf8(std::string_view bytes, bool keep_controls = true);

// The same, appended to `out`.
void append_cp437_as_utf8(std::string& out, std::string_view bytes, bool keep_controls = true);

}  // namespace quaridex::platform
