#include "textbase/result_page.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "textbase/merge.hpp"
#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::textbase {

namespace {

// The running number has five columns. A query of more than 99,999 rows (OR can list up to
// twice the index) shows the last five digits from the 100,000th row on, so that the line
// number stays in columns 6 to 11 and the row at 39 characters.
static_assert(kIdColumns + kLineColumns + kExcerptCharacters == kRowCharacters);
static_assert(kRowCharacters + 1 == kRowSlotBytes);

bool merge_mode(const ResultPager& pager) { return pager.merge_operator != kOneWord; }

// Starts a query: looks the words up and decides between walking one chain and merging two.
// False when a word of the query is absent.
bool start_query(TextBase& base, ResultPager& pager, std::string& word1, const std::string& word2, QueryOperator& op) {
  pager = ResultPager{};
  pager.record_limit = chain_step_limit(base);
  const int head1 = lookup_word(base, word1);
  // An absent first word ends a query other than OR before the second is looked up.
  const int head2 = op != kOneWord && (head1 != 0 || op == kOr) ? lookup_word(base, word2) : 0;
  QueryChains chains;
  if (!query_chains(head1, head2, op, chains)) return false;
  if (chains.second_alone) word1 = word2;
  op = chains.mode;
  pager.word1_cursor = chains.head1;
  pager.word2_cursor = chains.head2;
  if (op >= kAnd && op <= kNot) {
    pager.merge_operator = op;
  } else {
    pager.current_record = pager.word1_cursor;
  }
  return true;
}

int merge_step(TextBase& base, ResultPager& pager, int first_call) {
  return next_merged_occurrence(base, pager.merge, first_call, pager.word1_cursor, pager.word2_cursor,
                                pager.merge_operator);
}

// The record of the next row, 0 when the list has ended.
int next_row_record(TextBase& base, ResultPager& pager, int row_index, int rows_before) {
  if (!merge_mode(pager)) return pager.current_record;
  if (pager.held_record != 0) return std::exchange(pager.held_record, 0);
  // The merge starts afresh only for the first row of the first page.
  return merge_step(base, pager, row_index == 0 && rows_before == 0 ? 1 : 0);
}

}  // namespace

// The row "%-5s%-6s%-28s" of running number, line field and excerpt, laid out by the one
// row writer the readers of plain bytes use too.
void format_row(TextBase& base, ResultRow& row, std::int64_t running_number, const char* record) {
  char line[kLineNumberWidth + 1];
  copy_field(line, record, kLineNumberColumn, kLineNumberWidth);
  strip_blanks(line, line);
  char word[kWordNumberWidth + 1];
  copy_field(word, record, kWordNumberColumn, kWordNumberWidth);
  strip_blanks(word, word);

  char excerpt[kExcerptCharacters + 1];
  const std::size_t line_length = std::strlen(line);
  make_excerpt(base, read_decimal(std::string_view(line, line_length)),
               read_decimal(std::string_view(word, std::strlen(word))), excerpt);
  char shown_number[kShownBytes];
  shown_running_number(running_number, shown_number);
  char shown_line[kShownBytes];
  std::memset(shown_line, ' ', kShownBytes);
  std::copy_n(line, line_length, shown_line);
  put_row(row.data(), shown_number, shown_line, std::string_view(excerpt, std::strlen(excerpt)));
  row[kRowCharacters] = '\0';
}

namespace {

// Single-word mode: moves on along the chain from the record just listed. False when the
// chain ends there, at a successor of 0 or at one that names no record of the index, or
// after as many records as a sound index can hold (a chain that loops).
bool follow_chain(ResultPager& pager, const char* record) {
  ++pager.records_taken;
  const int next = occurrence_next(record);
  if (next == 0) return false;
  if (next < 0 || next > pager.record_limit || pager.records_taken >= pager.record_limit) {
    pager.read_fault = true;
    return false;
  }
  pager.current_record = next;
  return true;
}

}  // namespace

const ResultPage& result_page(const ResultPager& pager) { return pager.page; }

const std::array<int, kRowsPerPage>& result_page_records(const ResultPager& pager) { return pager.page_records; }

bool page_read_fault(const ResultPager& pager) { return pager.read_fault; }

PageFooter page_footer(const ResultPager& pager) { return pager.footer; }

int build_result_page(TextBase& base, ResultPager& pager, std::string& word1, std::string& word2, QueryOperator& op,
                      int rows_before, int& rows_on_page) {
  if (rows_before == 0 && !start_query(base, pager, word1, word2, op)) {
    pager.footer = PageFooter{};
    return kWordAbsent;
  }

  int rows = 0;
  bool ended = pager.ended;
  while (!ended && rows < kRowsPerPage) {
    const int record_number = next_row_record(base, pager, rows, rows_before);
    if (merge_mode(pager)) pager.current_record = record_number;
    char record[kOccurrenceBytes + 1];
    if (record_number == 0) {
      ended = true;
    } else if (read_occurrence(base, record_number, record) != kOccurrenceBytes) {
      // Bytes of a record that is not all there are not taken for one.
      pager.read_fault = true;
      ended = true;
    } else {
      format_row(base, pager.page[static_cast<std::size_t>(rows)], static_cast<std::int64_t>(rows_before) + rows + 1,
                 record);
      pager.page_records[static_cast<std::size_t>(rows)] = record_number;
      ++rows;
      if (!merge_mode(pager) && !follow_chain(pager, record)) ended = true;
    }
  }
  // A full page in merge mode asks for one more occurrence, so that a list of exactly 20,
  // 40, ... results ends on its last full page instead of on an empty one after it.
  if (!ended && merge_mode(pager)) {
    pager.held_record = merge_step(base, pager, 0);
    ended = pager.held_record == 0;
  }
  if (merge_mode(pager) && merge_read_fault(pager.merge)) pager.read_fault = true;

  const int kind = ended ? kEndOfList : kMoreRows;
  if (ended) {
    for (int i = rows; i < kRowsPerPage; ++i) {
      pager.page[static_cast<std::size_t>(i)][0] = '\0';
      pager.page_records[static_cast<std::size_t>(i)] = 0;
    }
    pager.current_record = 0;
    pager.ended = true;
  }
  pager.footer = {kind, static_cast<std::int64_t>(rows_before) + rows};
  rows_on_page = rows;
  return ended ? kListEnded : kPageFull;
}

bool query_chains(int head1, int head2, QueryOperator op, QueryChains& chains) {
  chains = QueryChains{head1, op == kOneWord ? 0 : head2, op, false};
  if (head1 == 0 && op != kOr) return false;
  if (op == kOneWord) return true;
  if (head2 == 0) {
    if (op == kAnd || head1 == 0) return false;
    chains.mode = kOneWord;  // OR or NOT with the second word absent: the first word alone
  } else if (head1 == 0) {
    chains.head1 = head2;  // OR with the first word absent: the second word alone
    chains.mode = kOneWord;
    chains.second_alone = true;
  }
  return true;
}

std::vector<std::string> words_to_name_absent(const std::string& word1, const std::string& word2, QueryOperator op,
                                              int head1, int head2) {
  std::vector<std::string> absent;
  if (head1 == 0) absent.push_back(word1);
  if ((op == kAnd || op == kOr) && head2 == 0 && word2 != word1) absent.push_back(word2);
  return absent;
}

void make_excerpt(TextBase& base, int line, int word, char* excerpt) {
  char text[kTextFieldBytes + 1];
  read_text_line(base, line, text);
  int length = 0;
  const int column = find_word_column(text, length, word);
  copy_field(excerpt, text, excerpt_start(column, length), kExcerptCharacters);
}

int find_word_column(const char* text, int& length, int word) {
  const WordPlace place = nth_word(text, word);
  length = static_cast<int>(place.length);
  return static_cast<int>(place.start) + 1;
}

}  // namespace quaridex::textbase
