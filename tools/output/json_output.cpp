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
// quote and the backslash.
constexpr std::array<bool, 256> kUnescaped = [] {
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 256; ++b) table[static_cast<std::size_t>(b)] = b != '"' && b != '\\';
  return table;
}();
constexpr bool unescaped(char c) { return kUnescaped[static_cast<unsigned char>(c)]; }

void append_quoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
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
    } else {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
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
