#pragma once
// How the rows of a query are printed: the program's row as it stands (one base), the
// running number with VOLUME:LINE (a set), or one JSON object a row.
#include <string>
#include <string_view>

#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

// Bytes of a base as printed: UTF-8 of their code page 437 characters (control bytes as their
// glyphs), or as they stand when `raw`.
void append_bytes(std::string& out, std::string_view bytes, bool raw);

// The row as printed: trailing blanks removed, every byte shown as its code page 437
// character in UTF-8 (control bytes as their glyphs), or the stored bytes when `raw`;
// appended to `out`.
void append_printed_row(std::string& out, std::string_view row, bool raw);
std::string printed_row(std::string_view row, bool raw);

// Where a row's hit stands in its excerpt, to be coloured: the first place and the length,
// none when the length is 0.
struct HitMark {
  std::size_t at = 0;
  std::size_t length = 0;
};

// The same with the hit in colour (tools/output/terminal.hpp).
void append_printed_row(std::string& out, std::string_view row, bool raw, HitMark hit);

// A row of a set: the running number through the set in 7 columns, VOLUME:LINE, the excerpt
// ("12     KJV3:1234  the excerpt"); the label escaped, the excerpt as append_printed_row.
std::string volume_row(const QueryRow& row, std::string_view volume, bool raw, HitMark hit = {});

// The columns before a set's row's excerpt: the running number and VOLUME:LINE, padded.
std::string volume_row_prefix(const QueryRow& row, std::string_view volume);

// {"id":1,"volume":"KJV3","line":45,"set_line":20045,"excerpt":"...","text":"..."}: the
// volume and the line through the set only for a set.
std::string json_row(const QueryRow& row, std::string_view volume, std::string_view text);

}  // namespace quaridex::tools
