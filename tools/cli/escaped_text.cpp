/*
 * Rewrites raw bytes as printable text. Both public functions end in append_escaped_byte;
 * escape_name first asks printable_utf8_length whether a whole sequence can be copied unchanged.
 */
#include "tools/cli/escaped_text.hpp"

#include <cstdint>
#include <optional>

#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace {

void append_escaped_byte(std::string& out, unsigned char b) {
  constexpr char kHex[] = "0123456789ABCDEF";
  // Doubled so that a backslash already in the input cannot be taken for the start of an escape.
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
  // ASCII is left to append_escaped_byte, which handles its controls and the backslash.
  if (static_cast<unsigned char>(s[at]) < 0x80) return 0;
  std::size_t end = at;
  const std::optional<char32_t> cp = decode_utf8(s, end);
  if (!cp) return 0;
  const char32_t c = *cp;
  const bool control = c < 0xA0 || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
                       (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
  return control ? 0 : end - at;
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
      // Advances one byte only, so the rest of a refused sequence is tested afresh: U+202E comes
      // out as \xE2\x80\xAE.
      append_escaped_byte(out, static_cast<unsigned char>(name[at++]));
    }
  }
  return out;
}

}  // namespace quaridex::tools
