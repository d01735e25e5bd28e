#include "tools/output/json_output.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "platform/cp437.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace {

// Whether each byte is written into a JSON string as it stands: all but the controls, the
// quote, the backslash, and the first bytes of the characters that may be invisible controls
// (C2 for U+0080 to U+009F, E2 for the line separators and the bidirectional controls).
constexpr std::array<bool, 256> kUnescaped = [] {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 256; ++b) table[static_cast<std::size_t>(b)] = b != '"' && b != '\\' && b != 0xC2 && b != 0xE2;
  return table;
}();
constexpr bool unescaped(char c) { return kUnescaped[static_cast<unsigned char>(c)]; }

// The code point of the control character whose UTF-8 starts at `at`, or 0 when none starts
// there: a C1 control, U+2028 and U+2029 (which end a line in JavaScript), the bidirectional
// embeddings and overrides U+202A to U+202E and the isolates U+2066 to U+2069, which a
// terminal or an editor would act on instead of showing, reordering the text around them.
char32_t escaped_control(std::string_view utf8, std::size_t at) {
  const auto byte = [&](std::size_t i) { return at + i < utf8.size() ? static_cast<unsigned char>(utf8[at + i]) : 0u; };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) <= 0x9F) return byte(1);
  if (byte(0) != 0xE2 || (byte(1) != 0x80 && byte(1) != 0x81)) return 0;
  const char32_t c = 0x2000 + ((byte(1) & 0x3Fu) << 6) + (byte(2) & 0x3Fu);
  if ((byte(2) & 0xC0u) != 0x80) return 0;
  return (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ? c : 0;
}

void append_quoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto append_code = [&](char32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xFu];
  };
  out += '"';
  for (std::size_t at = 0; at < utf8.size();) {
    // The bytes that need no escape, at once.
    std::size_t end = at;
    while (end < utf8.size() && unescaped(utf8[end])) ++end;
    out.append(utf8.data() + at, end - at);
    if (end == utf8.size()) break;
    const char c = utf8[end];
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b == 0xC2 || b == 0xE2) {
      const char32_t control = escaped_control(utf8, end);
      if (control == 0) {
        out += c;  // the lead byte of another character, whose other bytes follow as they stand
      } else {
        append_code(control);
        end += b == 0xC2 ? 1 : 2;
      }
    } else {
      append_code(b);
    }
    at = end + 1;
  }
  out += '"';
}

}  // namespace

void append_json_string(std::string& out, std::string_view cp437) {
  // Blank to tilde are their own UTF-8 in code page 437.
  const bool plain = std::all_of(cp437.begin(), cp437.end(), [](char c) { return c >= ' ' && c <= '~'; });
  if (plain) {
    append_quoted(out, cp437);
  } else {
    append_quoted(out, platform::cp437_to_utf8(cp437, false));
  }
}

void append_json_utf8_string(std::string& out, std::string_view bytes) {
  // ASCII, as most names and lines are, is UTF-8 as it stands.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    append_quoted(out, bytes);
    return;
  }
  std::string utf8;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t from = at;
    if (decode_utf8(bytes, at)) {
      utf8 += bytes.substr(from, at - from);
    } else {
      utf8 += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
      at = from + 1;
    }
  }
  append_quoted(out, utf8);
}

void append_json_key(std::string& out, std::string_view key, bool first) {
  if (!first) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

void append_json_number(std::string& out, std::string_view key, std::int64_t value, bool first) {
  append_json_key(out, key, first);
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_json_real(std::string& out, std::string_view key, double value, bool first) {
  append_json_key(out, key, first);
  char digits[32];
  const auto end = std::isfinite(value) ? std::to_chars(digits, digits + sizeof digits, value).ptr : digits;
  if (end == digits) {
    out += '0';
  } else {
    out.append(digits, end);
  }
}

}  // namespace quaridex::tools
