#pragma once
// A query's rows over one base: the engine's one way from a query to its rows, whoever asks.
// A base open over images of its bytes (quaridex-base maps them) that are plain for the query
// has its chains walked in place (plain_bytes.hpp); any other (files, or bytes a text-mode read
// would change) has its result pages built one after the other, as the program's result list
// builds them. Either way each row is the same bytes, and both ways take the base the caller
// holds, so that any number of bases can be queried at once, one thread each.
//
// Finding and listing are two steps, so that a caller may learn how many rows a base has
// (to number the rows of the bases after it) before it lists them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "textbase/plain_bytes.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// How a base is read: in place where its bytes allow, or only as the program reads it (to
// show that both agree).
enum class FoundReading { kInPlaceWhereItCan, kAsTheProgram };

// A row of the result pages, kept until it is listed: its occurrence record and its row.
struct PageRow {
  int record = 0;
  ResultRow row{};
};

// The rows of a query over one base, found and not yet listed.
struct FoundRows {
  bool listed = false;      // every word the query needs is in the word list: else there is no row
  bool in_place = false;    // the chains were walked in place, into `walked`
  bool read_fault = false;  // a record that could not be read in full, or a chain longer than a
                            // sound index holds, ended the rows (the result pages only)
  WalkedQuery walked;
  std::vector<PageRow> pages;
};

// Finds the rows of the query (word1 op word2, as parsed) over `base` into `found`.
void find_rows(TextBase& base, const std::string& word1, const std::string& word2, QueryOperator op,
               FoundReading reading, FoundRows& found);

// How many rows `found` lists: counted over the walked chains (the merge run once more) or
// the pages' rows.
std::int64_t count_found_rows(const FoundRows& found);

// The line each row of `found` shows, in the rows' order, appended to `lines`: what a plot of
// the rows needs, without their excerpts.
void list_found_lines(TextBase& base, const FoundRows& found, std::vector<int>& lines);

// One row as it is listed.
struct FoundRow {
  int line = 0;    // the value of its line field, the line it shows (below 1 read as line 1)
  int word = 0;    // the number of the hit's word in its line
  int record = 0;  // its occurrence record; 0 where the chains were walked in place
  // The line field as the row shows it and the excerpt: put_row lays them out with a running
  // number into the row, "%-5s%-6s%-28s".
  char shown_line[kShownBytes] = {};
  std::string_view excerpt;
  // The line's 72 characters before its CR LF where the text-mode read of the line delivers
  // exactly them (else empty), and whether each is from blank to tilde.
  std::string_view characters;
  bool printable = false;
};

// The text of line `line` as a text-mode read of its text field delivers it (read_text_line),
// up to the LF, trailing blanks removed: what a row's line says, for the forms that show it.
std::string line_text(TextBase& base, int line);

namespace found_rows_detail {

// A row of the result pages as a FoundRow.
void page_row_as_found(TextBase& base, const PageRow& page, FoundRow& row);

// Lists the entries of a query walked in place, the excerpt of a line whose bytes are not
// plain cut by make_excerpt over the base.
template <typename Sink>
class EntryListing {
 public:
  EntryListing(TextBase& base, Sink& sink, std::int64_t* cut_by_program)
      : base_(base), text_(base.text.image()), sink_(sink), cut_by_program_(cut_by_program) {}

  // Inlined into the merge's loop, as the row is made for every occurrence of a listing.
  [[gnu::always_inline]] bool list(ChainEntry entry) {
    row_.word = entry_word(entry);
    // The rows of one line come one after another: its digits and its characters are the
    // same for each, and are taken once.
    const ChainEntry key = entry_line_key(entry);
    if (key != key_) {
      key_ = key;
      row_.line = entry_line(entry);
      const std::uint64_t shown = shown_line_digits(entry);
      std::memcpy(row_.shown_line, &shown, kShownBytes);
      row_.characters = plain_line(text_, row_.line < 1 ? 1 : row_.line, bits_);  // read_text_line's rule
      row_.printable = !row_.characters.empty() && bits_.printable;
    }
    if (!row_.characters.empty()) {
      row_.excerpt = cut_plain_excerpt(row_.characters, bits_, row_.word);
    } else {
      make_excerpt(base_, row_.line, row_.word, cut_);
      row_.excerpt = std::string_view(cut_);
      if (cut_by_program_ != nullptr) ++*cut_by_program_;
    }
    return sink_(row_);
  }
  void flush() {}

 private:
  TextBase& base_;
  std::string_view text_;
  Sink& sink_;
  std::int64_t* cut_by_program_;
  ChainEntry key_ = ~ChainEntry{0};  // no entry's: an entry leaves its high bits 0
  LineBits bits_;
  FoundRow row_;
  char cut_[kExcerptCharacters + 1] = {};
};

}  // namespace found_rows_detail

// Hands each row of `found` to sink(const FoundRow&), in the result list's order, until it
// returns false. The row and what it points to last until the next row. `cut_by_program`,
// when given, counts the rows walked in place whose line is not plain, their excerpts cut by
// make_excerpt. REQUIRES: `base` is the base the rows were found over, still open.
template <typename Sink>
void list_found_rows(TextBase& base, const FoundRows& found, Sink&& sink, std::int64_t* cut_by_program = nullptr) {
  if (found.in_place) {
    found_rows_detail::EntryListing<std::remove_reference_t<Sink>> listing(base, sink, cut_by_program);
    list_walked_rows(found.walked, listing);
    return;
  }
  FoundRow row;
  for (const PageRow& page : found.pages) {
    found_rows_detail::page_row_as_found(base, page, row);
    if (!sink(row)) return;
  }
}

}  // namespace quaridex::textbase
