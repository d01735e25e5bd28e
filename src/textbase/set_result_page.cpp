#include "textbase/set_result_page.hpp"

#include <algorithm>

#include "textbase/records.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/word_lookup.hpp"

namespace quaridex::textbase {

namespace {

bool single(const TextSet& set) { return set.first_lines.empty(); }

// The line a row's line field reads: characters 6 to 10, the field without its last place,
// which is a blank after a five-digit number.
int line_of_row(const ResultRow& row) {
  char field[kIdColumns + 1];
  copy_field(field, row.data(), kIdColumns + 1, kIdColumns);
  return read_decimal(field);
}

// The row as the set shows it: its running number through the set and the line through
// the set, over the excerpt the volume's page cut.
void renumber_row(ResultRow& row, std::int64_t running_number, int line) {
  char shown_number[kShownBytes];
  shown_running_number(running_number, shown_number);
  char shown_line[kShownBytes];
  shown_running_number(line, shown_line);
  char excerpt[kExcerptCharacters];
  std::copy_n(row.data() + kIdColumns + kLineColumns, kExcerptCharacters, excerpt);
  put_row(row.data(), shown_number, shown_line, std::string_view(excerpt, kExcerptCharacters));
  row[kRowCharacters] = '\0';
}

// True when the words of the query, looked up in every volume, would make a query of one
// base whose words they all were: what tells "nothing found" from "no combination" when no
// volume listed its words.
bool listed_in_the_set(TextSet& set, const std::string& word1, const std::string& word2, QueryOperator op) {
  int head1 = 0;
  int head2 = 0;
  for (TextBase& base : set.volumes) {
    if (head1 == 0 && lookup_word(base, word1) != 0) head1 = 1;
    if (op != kOneWord && head2 == 0 && lookup_word(base, word2) != 0) head2 = 1;
  }
  QueryChains chains;
  return query_chains(head1, head2, op, chains);
}

// Takes the next page of the volume under way into the pending rows, moving on to the next
// volume when that one's list has ended. False once every volume is done.
bool take_volume_page(TextSet& set, SetPager& pager) {
  if (pager.volume >= set.volumes.size()) return false;
  if (pager.volume_ended) {
    ++pager.volume;
    pager.volume_started = false;
    pager.volume_ended = false;
    pager.volume_rows = 0;
    if (pager.volume >= set.volumes.size()) return false;
  }
  TextBase& base = set.volumes[pager.volume];
  // Each volume starts from the query as typed: a word absent from one volume may be listed
  // in the next.
  std::string word1 = pager.word1;
  std::string word2 = pager.word2;
  QueryOperator op = pager.op;
  int rows = 0;
  const int result =
      build_result_page(base, pager.volume_pager, word1, word2, op, pager.volume_started ? pager.volume_rows : 0, rows);
  pager.volume_started = true;
  if (page_read_fault(pager.volume_pager)) pager.read_fault = true;
  if (result == kWordAbsent) {
    pager.volume_ended = true;
    return true;
  }
  pager.any_listed = true;
  for (int k = 0; k < rows; ++k) {
    SetPager::PendingRow pending;
    pending.row = result_page(pager.volume_pager)[static_cast<std::size_t>(k)];
    pending.line = line_through_set(set, pager.volume, std::max(1, line_of_row(pending.row)));
    pager.pending.push_back(pending);
  }
  pager.volume_rows += rows;
  if (result == kListEnded) pager.volume_ended = true;
  return true;
}

}  // namespace

int build_set_page(TextSet& set, SetPager& pager, std::string& word1, std::string& word2, QueryOperator& op,
                   int rows_before, int& rows_on_page) {
  if (single(set)) {
    pager.over_set = false;
    return build_result_page(set.volumes.front(), pager.volume_pager, word1, word2, op, rows_before, rows_on_page);
  }
  if (rows_before == 0) {
    pager = SetPager{};
    pager.over_set = true;
    pager.word1 = word1;
    pager.word2 = word2;
    pager.op = op;
  }
  // One row more than a page is looked for, so that a list of exactly 20, 40, ... rows ends
  // on its last full page, as one base's does.
  while (pager.pending.size() <= static_cast<std::size_t>(kRowsPerPage) && take_volume_page(set, pager)) {
  }
  if (rows_before == 0 && pager.pending.empty() && !pager.any_listed &&
      !listed_in_the_set(set, pager.word1, pager.word2, pager.op)) {
    pager.footer = PageFooter{};
    return kWordAbsent;
  }
  const int rows = static_cast<int>(std::min(pager.pending.size(), static_cast<std::size_t>(kRowsPerPage)));
  for (int k = 0; k < kRowsPerPage; ++k) {
    ResultRow& row = pager.page[static_cast<std::size_t>(k)];
    int& line = pager.page_lines[static_cast<std::size_t>(k)];
    if (k >= rows) {
      row[0] = '\0';
      line = 0;
      continue;
    }
    row = pager.pending.front().row;
    line = pager.pending.front().line;
    pager.pending.pop_front();
    renumber_row(row, static_cast<std::int64_t>(rows_before) + k + 1, line);
  }
  const bool ended = pager.pending.empty() && pager.volume >= set.volumes.size();
  pager.footer = {ended ? kEndOfList : kMoreRows, static_cast<std::int64_t>(rows_before) + rows};
  rows_on_page = rows;
  return ended ? kListEnded : kPageFull;
}

const ResultPage& result_page(const SetPager& pager) {
  return pager.over_set ? pager.page : result_page(pager.volume_pager);
}

PageFooter page_footer(const SetPager& pager) {
  return pager.over_set ? pager.footer : page_footer(pager.volume_pager);
}

bool page_read_fault(const SetPager& pager) {
  return pager.over_set ? pager.read_fault : page_read_fault(pager.volume_pager);
}

int set_row_line(const SetPager& pager, int row) {
  if (row < 1 || row > kRowsPerPage) return 0;
  if (!pager.over_set) return line_of_row(result_page(pager.volume_pager)[static_cast<std::size_t>(row - 1)]);
  return pager.page_lines[static_cast<std::size_t>(row - 1)];
}

}  // namespace quaridex::textbase
