#include "tools/cli/escaped_text.hpp"

#include <cstdint>

namespace quaridex::tools {

namespace {

void append_escaped_byte(std::string& out, unsigned char b) {
  constexpr char kHex[] = "0123456789ABCDEF";
  if (b == '\\') {
    out += "\\\\";
  } else if (b >= 32 && b < 127) {
    out += static_cast<char>(b);
  } else {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xFu];
  }
}

// The length of the well-formed UTF-8 sequence of a printable character at `at`, 0 when
// the bytes there are not one.
std::size_t printable_utf8_length(std::string_view s, std::size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  std::size_t length = 0;
  char32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[at + i]);
    if ((c & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool well_formed = cp >= kSmallest[length] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  const bool control = cp < 0xA0 || (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                       (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
  return well_formed && !control ? length : 0;
}

}  // namespace

std::string escape_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) append_escaped_byte(out, static_cast<unsigned char>(c));
  return out;
}

std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printable_utf8_length(name, at);
    if (length > 0) {
      out.append(name.substr(at, length));
      at += length;
    } else {
      append_escaped_byte(out, static_cast<unsigned char>(name[at++]));
    }
  }
  return out;
}

}  // namespace quaridex::tools
