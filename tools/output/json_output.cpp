#include "tools/output/json_output.hpp"

#include "platform/cp437.hpp"

namespace quaridex::tools {

void append_json_string(std::string& out, std::string_view cp437) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string utf8 = platform::cp437_to_utf8(cp437, false);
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

}  // namespace quaridex::tools
