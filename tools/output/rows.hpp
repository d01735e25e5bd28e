#pragma once
// How the rows of a query are printed: the program's row as it stands (one base), the
// running number with VOLUME:LINE (a set), or one JSON object a row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/base/source_map.hpp"
#include "tools/query/query_rows.hpp"
#include "tools/query/row_prefix.hpp"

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

// A row of a set: the running number through the set in 7 columns, VOLUME:LINE (TEXT:LINE in a
// set of texts, the line within the text: row_label, row_line), the excerpt ("12     KJV3:1234
// the excerpt"); the label escaped, the excerpt as append_printed_row.
std::string volume_row(const QueryRow& row, const Volume& volume, bool raw, HitMark hit = {});

// The columns before a set's row's excerpt: the running number and VOLUME:LINE or TEXT:LINE,
// padded (append_volume_row_prefix, tools/query/row_prefix.hpp, from the number, the label
// escaped and the line).
std::string volume_row_prefix(const QueryRow& row, const Volume& volume);

// Where a row stands in the source its base was built from: its line, and the column of its line's
// start or of its hit, as the caller has worked it out.
struct RowSource {
  std::string file;  // as shown (shown_source_file)
  SourcePlace place;
};

// A row as grep -n --column and editors' lists of places read it, "FILE:LINE:COLUMN: text":
// the file escaped, the line's text as append_printed_row, the hit (its place in `text`) in
// colour when it has a length.
std::string source_row(const RowSource& source, std::string_view text, bool raw, HitMark hit = {});
// The same with the source's own line, UTF-8 as it is.
std::string source_row_utf8(const RowSource& source, std::string_view utf8, HitMark hit = {});

// {"id":1,"volume":"KJV3","line":45,"set_line":20045,"excerpt":"...","text":"...",
// "source_file":"/texts/kjv.txt","source_line":45,"source_column":1}: the volume and the
// line through the set only for a set (`volume` null for one base), the source's place only
// with `source`. In a set of texts, after "set_line": "text_name":"GPL-3","text_line":45.
// With `source_text` (UTF-8: the source's own line, read back), "source_text":"..." after
// "source_column".
std::string json_row(const QueryRow& row, const Volume* volume, std::string_view text,
                     const RowSource* source = nullptr, std::optional<std::string_view> source_text = std::nullopt);

// What a JSON row says of its volume and its source file, escaped once for all the rows that
// share them rather than again on every row.
struct JsonRowNames {
  const Volume* volume = nullptr;  // whose label and text name these are
  std::string volume_json;         // ,"volume":"KJV3" (and ,"text_name":... after "set_line")
  std::string text_name_json;
  bool source_known = false;
  std::string source_file;  // as the row's RowSource names it
  std::string source_json;  // ,"source_file":"/texts/kjv.txt"
};

// json_row's object appended to `out`, the names it shares with the rows before it taken
// from `names` (and kept there for the rows after).
void append_json_row(std::string& out, JsonRowNames& names, const QueryRow& row, const Volume* volume,
                     std::string_view text, const RowSource* source = nullptr,
                     std::optional<std::string_view> source_text = std::nullopt);

// The rows of one base as find prints them, listed from `opened` (list_found_rows): the
// program's row, trailing blanks removed, as UTF-8 unless `raw`; a row of blank to tilde goes
// as it stands. `rows` counts them. False once the output has failed.
bool print_base_rows(OpenedVolume& opened, bool raw, PrintedRows& printed, std::int64_t& rows);

// The rows of a volume of a set as volume_row prints them, numbered on from `rows_before`.
bool print_volume_rows(OpenedVolume& opened, std::int64_t rows_before, bool raw, PrintedRows& printed,
                       std::int64_t& rows);

}  // namespace quaridex::tools
