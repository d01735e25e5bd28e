#pragma once
// JSON for scripts: strings from a base's code-page-437 bytes, as UTF-8 with every control
// character escaped, so that a row read back by a JSON parser is the row the terminal shows.
#include <cstdint>
#include <string>
#include <string_view>

namespace quaridex::tools {

// Appends `cp437` as a quoted JSON string: each byte by its code-page-437 glyph (byte 0 as a
// blank, as the program shows it), '"' and '\' escaped, and anything below 32 as \u00XX.
void append_json_string(std::string& out, std::string_view cp437);

// The same for bytes taken as UTF-8 (a file's name): a byte that is no UTF-8 becomes U+FFFD.
void append_json_utf8_string(std::string& out, std::string_view bytes);

// Appends `"key":` (a comma first unless `first`).
void append_json_key(std::string& out, std::string_view key, bool first = false);

// Appends `"key":value` for a whole number.
void append_json_number(std::string& out, std::string_view key, std::int64_t value, bool first = false);

// Appends `"key":value` for a real number, in the fewest digits that read back as the same
// double (0 for a value that is not finite, which JSON cannot hold).
void append_json_real(std::string& out, std::string_view key, double value, bool first = false);

}  // namespace quaridex::tools
