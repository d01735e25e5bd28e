/*
 * Turns typed cells into lines of text in one of four forms: padded plain columns, TSV, CSV, or
 * one JSON object a row. A caller picks the form once from its flags, then appends the header, the
 * rows and the summary in that order, with the same form and columns throughout so that the cells
 * stay under their headings. Everything is appended to the caller's strings; nothing is written
 * out here and no state is kept between calls. Plain and delimited cells share one conversion to
 * text and differ in what is done to it afterwards, while JSON goes by the cell's kind straight to
 * its own writers.
 */
#include "tools/output/table.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/cp437.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/output/json_output.hpp"

namespace quaridex::tools {

namespace {

// Negative `decimals` asks for the shortest digits that read back as the same double; zero or more
// asks for that many fixed places. An infinity or NaN becomes 0, so a numeric column always holds
// a number.
void append_real(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  char digits[64];
  if (decimals >= 0) {
    const int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    // snprintf returns the length it wanted, not what it stored, so `n` can pass the buffer; at
    // most 63 characters are taken, the 64th being the terminator.
    if (n > 0) out.append(digits, static_cast<std::size_t>(n < static_cast<int>(sizeof digits) ? n : 63));
    return;
  }
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The cell as the delimited forms and the plain form write it, before any quoting, onto
// `text`: a row's cells share one buffer, since a long table is mostly this.
void append_cell_text(std::string& text, const Cell& cell, int decimals) {
  switch (cell.kind) {
    case Cell::Kind::kWhole: {
      char digits[24];
      // to_chars writes no terminator: the pointer it returns is what ends the digits.
      text.append(digits, std::to_chars(digits, digits + sizeof digits, cell.whole).ptr);
      break;
    }
    case Cell::Kind::kReal: append_real(text, cell.real, decimals); break;
    case Cell::Kind::kBaseText: platform::append_cp437_as_utf8(text, cell.text, false); break;
    case Cell::Kind::kText: text += cell.text; break;
    case Cell::Kind::kTruth: text += cell.whole != 0 ? "true" : "false"; break;
    case Cell::Kind::kNone: break;
  }
}

// The columns a UTF-8 text takes: one a character.
std::size_t columns_of(std::string_view utf8) {
  std::size_t n = 0;
  // A UTF-8 continuation byte has 10 as its top bits and is not counted, so a two-byte accented
  // letter counts once.
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
  return n;
}

// Text longer than the width is kept whole, and a width of 0 or less means no padding. With width
// 6, "abc" gets three blanks, after it in a left column and before it otherwise.
void append_padded(std::string& out, std::string_view text, const Column& column) {
  const std::size_t shown = columns_of(text);
  const std::size_t pad = column.width > 0 && shown < static_cast<std::size_t>(column.width)
                              ? static_cast<std::size_t>(column.width) - shown
                              : 0;
  if (!column.left) out.append(pad, ' ');
  out += text;
  if (column.left) out.append(pad, ' ');
}

// A TSV cell: a tab, LF or CR in it would start another cell or row, so each is a blank.
void append_tsv_cell(std::string& out, const std::string& text) {
  for (const char c : text) out += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
}

// A CSV cell, quoted where it holds a comma, a quote, CR or LF, its quotes doubled.
void append_csv_cell(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  // For example, a,"b" goes out as "a,""b""".
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A kNone cell writes nothing, so a caller must skip it before clearing `first`.
void append_json_cell(std::string& out, std::string_view key, const Cell& cell, bool first) {
  switch (cell.kind) {
    case Cell::Kind::kWhole: append_json_number(out, key, cell.whole, first); break;
    case Cell::Kind::kReal: append_json_real(out, key, cell.real, first); break;
    case Cell::Kind::kBaseText:
      append_json_key(out, key, first);
      append_json_string(out, cell.text);
      break;
    case Cell::Kind::kText:
      append_json_key(out, key, first);
      append_json_utf8_string(out, cell.text);
      break;
    case Cell::Kind::kTruth:
      append_json_key(out, key, first);
      out += cell.whole != 0 ? "true" : "false";
      break;
    case Cell::Kind::kNone: break;
  }
}

// `first` is carried in and out, so that several lists can fill one object; it stays true while
// only empty cells have been met.
void append_json_fields(std::string& out, const std::vector<std::pair<std::string, Cell>>& fields, bool& first) {
  for (const auto& [key, cell] : fields) {
    if (cell.kind == Cell::Kind::kNone) continue;
    append_json_cell(out, key, cell, first);
    first = false;
  }
}

}  // namespace

bool table_form_of(bool json, bool tsv, bool csv, TableForm& form, std::string& error) {
  // Each flag counts as 1, so two together make 2 and are refused, with `form` left as it was.
  if (int{json} + int{tsv} + int{csv} > 1) {
    error = "--json, --tsv and --csv do not go together";
    return false;
  }
  form = json ? TableForm::kJson : tsv ? TableForm::kTsv : csv ? TableForm::kCsv : TableForm::kPlain;
  return true;
}

void append_table_header(std::string& out, TableForm form, TableColumns columns) {
  switch (form) {
    // JSON needs no header: each row carries its own keys.
    case TableForm::kJson: return;
    case TableForm::kPlain: {
      bool any = false;
      for (const Column& column : columns) any = any || !column.heading.empty();
      if (!any) return;
      std::string line;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) line += ' ';
        append_padded(line, std::string(columns[i].heading), columns[i]);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line;
      out += '\n';
      return;
    }
    case TableForm::kTsv:
    case TableForm::kCsv:
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += form == TableForm::kTsv ? '\t' : ',';
        // Keys go out unquoted, so they must hold no separator, quote or line end.
        out += columns[i].key;
      }
      out += form == TableForm::kTsv ? "\n" : "\r\n";
      return;
  }
}

void append_table_row(std::string& out, TableForm form, TableColumns columns, std::span<const Cell> cells) {
  // Plain and JSON rows stop at the shorter of the two lists.
  const std::size_t n = std::min(columns.size(), cells.size());
  switch (form) {
    case TableForm::kJson: {
      out += '{';
      bool first = true;
      for (std::size_t i = 0; i < n; ++i) {
        if (cells[i].kind == Cell::Kind::kNone) continue;
        append_json_cell(out, columns[i].key, cells[i], first);
        first = false;
      }
      out += "}\n";
      return;
    }
    case TableForm::kPlain: {
      // Trailing blanks are trimmed only back to here, so text already in `out` is not touched.
      const std::size_t start = out.size();
      std::string text;
      for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += ' ';
        // A name goes to a terminal: what would act on it is shown escaped.
        text.clear();
        if (cells[i].kind == Cell::Kind::kText) {
          text = escape_name(cells[i].text);
        } else {
          append_cell_text(text, cells[i], columns[i].decimals);
        }
        append_padded(out, text, columns[i]);
      }
      while (out.size() > start && out.back() == ' ') out.pop_back();
      out += '\n';
      return;
    }
    case TableForm::kTsv:
    case TableForm::kCsv: {
      // Every column gets its cell, an empty one where a row has none, so that the
      // columns stay under their names.
      std::string text;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += form == TableForm::kTsv ? '\t' : ',';
        // The separator is already out, so one cell under three columns of a CSV still gives two
        // commas.
        if (i >= cells.size()) continue;
        text.clear();
        // Delimited forms ignore the column's decimals: 0.123456 shown as 0.12 in a plain column
        // of two places keeps all its digits here.
        append_cell_text(text, cells[i], -1);
        if (form == TableForm::kTsv) {
          append_tsv_cell(out, text);
        } else {
          append_csv_cell(out, text);
        }
      }
      out += form == TableForm::kTsv ? "\n" : "\r\n";
      return;
    }
  }
}

// In JSON the summary is one more line after the rows; for TSV and CSV it goes to `err` behind "#
// ", so that `out` holds nothing but the table.
void append_table_summary(std::string& out, std::string& err, TableForm form, const TableSummary& summary) {
  if (form == TableForm::kPlain) return;
  std::string json = "{";
  bool first = true;
  append_json_fields(json, summary.totals, first);
  if (!summary.made.empty()) {
    append_json_key(json, "made", first);
    json += '{';
    // The nested object counts its own members, apart from the outer one's `first`.
    bool inner = true;
    append_json_fields(json, summary.made, inner);
    json += '}';
  }
  json += "}\n";
  if (form == TableForm::kJson) {
    out += json;
  } else {
    err += "# ";
    err += json;
  }
}

}  // namespace quaridex::tools
