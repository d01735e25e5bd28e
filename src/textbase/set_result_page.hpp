#pragma once
// Result pages over a TextSet: the same pages of up to 20 rows that build_result_page makes
// over one base, their rows running on through the volumes in order, as the rows of one
// text would. A single base is paged by build_result_page itself, with the same reads.
//
// Each volume is queried on its own, one after another, its rows taken into the set's
// pages as they come: a page may hold the last rows of one volume and the first of the
// next. The running number counts on through the set and the line field shows the line
// through the set; each keeps its five columns, and from 100,000 on shows its last five
// digits with their zeros, as the running number always has, so that the row stays laid
// out as ever. The line each row stands for is kept whole beside it for the context.
//
// A word of the query is absent only when no volume lists it; an AND whose words stand in
// different volumes has rows in none, and says so as a query without a combination does.
// Two words near each other across a volume's edge are not met: each volume's merge sees
// its own lines only, as every reader of the set counts them.
#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "textbase/query_parser.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::textbase {

// A query's walk through the result pages of a set, held by the caller beside the set.
struct SetPager {
  ResultPager volume_pager;  // the single base's pager; in a set, the current volume's
  bool over_set = false;     // the last query was paged over a set of several volumes
  // The query as given, started afresh in each volume.
  std::string word1;
  std::string word2;
  QueryOperator op = kOneWord;
  // The volume under way (set.volumes.size() once every volume is done), whether its query
  // was started, the rows its pages gave so far and whether its list has ended.
  std::size_t volume = 0;
  bool volume_started = false;
  int volume_rows = 0;
  bool volume_ended = false;
  bool any_listed = false;  // some volume listed every word its query needed
  struct PendingRow {
    ResultRow row{};
    int line = 0;
  };
  std::deque<PendingRow> pending;  // rows taken from the volumes, not yet on a page
  ResultPage page{};
  std::array<int, kRowsPerPage> page_lines{};  // the line through the set of each row
  PageFooter footer;
  bool read_fault = false;
};

// build_result_page over `set`, with the same arguments and results. For a single base it
// is build_result_page over it with pager.volume_pager.
int build_set_page(TextSet& set, SetPager& pager, std::string& word1, std::string& word2, QueryOperator& op,
                   int rows_before, int& rows_on_page);

const ResultPage& result_page(const SetPager& pager);
PageFooter page_footer(const SetPager& pager);
bool page_read_fault(const SetPager& pager);
// The line through the set that row `row` (1 to 20) of the page stands for; 0 outside the
// page. For a single base, the line its row's line field reads.
int set_row_line(const SetPager& pager, int row);

}  // namespace quaridex::textbase
