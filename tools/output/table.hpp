#pragma once
// The one writer of every table quaridex-base prints (find's rows and KWIC rows, words,
// collocates, keywords, clusters, plot's cells, the tables of texts): a command describes its
// columns once and hands over its rows cell by cell; the form asked for decides the bytes.
//
//   plain  the columns as a terminal shows them, each padded to its width (numbers to the
//          right, words to the left), under a heading line where the table has one
//   --json one object a row, {"word":"LORD","count":40}, then one object of the summary
//   --tsv  a header row of the columns' keys, then a row a line, cells parted by a tab; a
//          tab, LF or CR inside a cell is written as a blank, so that every line is a row
//   --csv  RFC 4180: the same header row, cells parted by commas, a cell that holds a comma,
//          a quote, CR or LF in quotes with its quotes doubled, lines ended by CRLF
//
// Every form is UTF-8: a base's code-page-437 bytes are written as their glyphs (a name in
// the plain form escaped as every name a terminal is shown). In TSV and
// CSV standard output holds the table alone, so that a spreadsheet or R reads every line as a
// row; the summary (the totals and how the numbers were made) goes to standard error as one
// line that starts with "# ".
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

enum class TableForm { kPlain, kJson, kTsv, kCsv };

// A cell of a row. The text a cell refers to must stay in place until the row is written.
struct Cell {
  enum class Kind { kWhole, kReal, kBaseText, kText, kNone, kTruth };
  Kind kind = Kind::kNone;
  std::int64_t whole = 0;
  double real = 0;
  std::string_view text;

  static Cell whole_number(std::int64_t n) { return {Kind::kWhole, n, 0, {}}; }
  static Cell real_number(double x) { return {Kind::kReal, 0, x, {}}; }
  // Bytes of a base (code page 437): a word, a line, an excerpt.
  static Cell base_text(std::string_view cp437) { return {Kind::kBaseText, 0, 0, cp437}; }
  // UTF-8 text: a file's or a text's name, a source's own line.
  static Cell utf8_text(std::string_view utf8) { return {Kind::kText, 0, 0, utf8}; }
  // No value: JSON leaves the key out, TSV and CSV leave the cell empty, plain pads it.
  static Cell none() { return {}; }
  // A yes or no: JSON's true or false, the word in the other forms.
  static Cell truth(bool yes) { return {Kind::kTruth, yes ? 1 : 0, 0, {}}; }
};

struct Column {
  std::string_view key;      // the JSON key and the TSV/CSV header's name: "word", "count"
  std::string_view heading;  // over the column in the plain form; "" where the table has no heading
  int width = 0;             // plain: the columns it is padded to at least (0: as long as it is)
  int decimals = -1;         // plain: a real's digits after the point (-1: the fewest that read back)
  bool left = false;         // plain: padded on the right (words), else on the left (numbers)
};

// A table's columns, in the order of its cells.
using TableColumns = std::span<const Column>;

// After the rows: the totals (rows, tokens, ...) and how the numbers were made: the tool's
// version, the base or set with its size, and the settings that shaped them (span, measure,
// count kind, minimums, stop words, parts), each as a key and a value. JSON's last object
// carries the totals and, under "made", the rest: {"total":12,"tokens":345,"made":{"version":
// "1.2","base":"KJV","span":"4L,4R"}}. The TSV/CSV line on standard error is "# " and that
// same object, so that a script reads it as JSON.
struct TableSummary {
  std::vector<std::pair<std::string, Cell>> totals;  // "total": rows, "tokens": N, ...
  std::vector<std::pair<std::string, Cell>> made;    // "version", "base", "span", ...
  // Texts made for the summary alone ("5L,5R", a joined list) live here, so that their cells
  // stay in place as long as the summary; a deque does not move what it holds as it grows.
  std::deque<std::string> held;
  Cell held_text(std::string utf8) { return Cell::utf8_text(held.emplace_back(std::move(utf8))); }
};

// The form an option of the command line asks for: --json, --tsv, --csv, else plain. False
// with `error` when two are given.
bool table_form_of(bool json, bool tsv, bool csv, TableForm& form, std::string& error);

// The line before the rows: the plain heading (where a column has one), the TSV/CSV header
// row; nothing in JSON.
void append_table_header(std::string& out, TableForm form, TableColumns columns);

// One row, its line end included.
void append_table_row(std::string& out, TableForm form, TableColumns columns, std::span<const Cell> cells);

// After the rows: JSON's last object onto `out`; TSV and CSV's "# " line onto `err`; in the
// plain form nothing (each command keeps its own closing lines).
void append_table_summary(std::string& out, std::string& err, TableForm form, const TableSummary& summary);

}  // namespace quaridex::tools
