/*
 * Finds the rows of a query over one open base and turns them into lines, counts or listed rows.
 * find_rows comes first and fills a FoundRows in one of two forms: chains walked in place over the
 * base's images, or rows copied from result pages built in turn. Its in_place flag tells
 * count_found_rows and list_found_lines which form to read. Page rows are parsed back into fields
 * by page_row_as_found, which reads the base again, so the base must still be open then.
 */
#include "textbase/found_rows.hpp"

#include <cstring>

namespace quaridex::textbase {

namespace {

// The columns of the line field in a row.
constexpr std::size_t kRowLineColumn = kIdColumns;
constexpr std::size_t kRowLineWidth = kLineColumns;

// Keeps the line of each row of a walked query.
struct RowLines {
  std::vector<int>& lines;
  bool list(ChainEntry entry) {
    lines.push_back(entry_line(entry));
    return true;
  }
  void flush() {}
};

// Counts the rows of a walked query, listing none.
struct RowCount {
  std::int64_t rows = 0;
  bool list(ChainEntry) {
    ++rows;
    return true;
  }
  void flush() {}
};

}  // namespace

void find_rows(TextBase& base, const std::string& word1, const std::string& word2, QueryOperator op,
               FoundReading reading, FoundRows& found) {
  found = FoundRows{};
  // The walk reads the text, list and index as bytes in memory, so one file without an image sends
  // the whole query to the result pages.
  if (reading == FoundReading::kInPlaceWhereItCan && base.text.reads_image() && base.list.reads_image() &&
      base.index.reads_image()) {
    const BaseBytes bytes{base.text.image(), base.list.image(), base.index.image()};
    const PlainWalk walk = walk_plain_query(bytes, word1, word2, op, found.walked);
    // An absent word leaves `listed` false and both row stores empty, so counting gives 0.
    if (walk == PlainWalk::kAbsent) return;
    if (walk == PlainWalk::kWalked) {
      found.listed = true;
      found.in_place = true;
      return;
    }
    // Bytes the program reads otherwise: its own pages say what they hold.
    found.walked = WalkedQuery{};
  }
  // The builder rewrites a query it turns into a one-word query: copies take that.
  std::string first = word1;
  std::string second = word2;
  QueryOperator mode = op;
  ResultPager pager;
  int rows = 0;
  for (;;) {
    int rows_on_page = 0;
    const int result = build_result_page(base, pager, first, second, mode, rows, rows_on_page);
    if (result == kWordAbsent) break;
    found.listed = true;
    for (int i = 0; i < rows_on_page; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      // Copied out because the next round builds into the same pager.
      found.pages.push_back({result_page_records(pager)[slot], result_page(pager)[slot]});
    }
    rows += rows_on_page;
    // Only a full page can have another after it; a shorter last page has had its rows kept above.
    if (result != kPageFull) break;
  }
  found.read_fault = page_read_fault(pager);
}

std::int64_t count_found_rows(const FoundRows& found) {
  if (!found.in_place) return static_cast<std::int64_t>(found.pages.size());
  // One word needs no merge: each chain entry is one row.
  if (found.walked.mode == kOneWord) return static_cast<std::int64_t>(found.walked.chain1.count);
  RowCount count;
  list_walked_rows(found.walked, count);
  return count.rows;
}

void list_found_lines(TextBase& base, const FoundRows& found, std::vector<int>& lines) {
  if (found.in_place) {
    if (found.walked.mode == kOneWord) {
      const ChainEntry* entries = found.walked.chain1.entries.get();
      for (std::size_t i = 0; i < found.walked.chain1.count; ++i) lines.push_back(entry_line(entries[i]));
      return;
    }
    RowLines keep{lines};
    list_walked_rows(found.walked, keep);
    return;
  }
  FoundRow row;
  for (const PageRow& page : found.pages) {
    found_rows_detail::page_row_as_found(base, page, row);
    lines.push_back(row.line);
  }
}

std::string line_text(TextBase& base, int line) {
  char buffer[kTextFieldBytes + 1];
  read_text_line(base, line, buffer);
  std::string_view text(buffer);
  // Without an LF, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

namespace found_rows_detail {

void page_row_as_found(TextBase& base, const PageRow& page, FoundRow& row) {
  const std::string_view shown(page.row.data(), kRowCharacters);
  row.record = page.record;
  row.line = read_decimal(shown.substr(kRowLineColumn, kRowLineWidth));
  char record[kOccurrenceBytes + 1];
  // A record that cannot be read in full counts as a hit on word 1.
  row.word = read_occurrence(base, page.record, record) == kOccurrenceBytes ? occurrence_word(record) : 1;
  std::memset(row.shown_line, ' ', kShownBytes);
  std::memcpy(row.shown_line, shown.data() + kRowLineColumn, kRowLineWidth);
  // The excerpt points into `page`, which must outlive the row's use.
  row.excerpt = shown.substr(kRowLineColumn + kRowLineWidth);
  // Reset because callers reuse one row for every page row.
  row.characters = {};
  row.printable = false;
}

}  // namespace found_rows_detail

}  // namespace quaridex::textbase
