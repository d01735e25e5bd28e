#include "tools/output/json_output.hpp"

#include <charconv>
#include <cmath>

#include "platform/cp437.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace {

void append_quoted(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

void append_json_string(std::string& out, std::string_view cp437) {
  append_quoted(out, platform::cp437_to_utf8(cp437, false));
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
  out += std::to_string(value);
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
