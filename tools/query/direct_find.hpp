#pragma once
// find's rows made straight from a mapped base: the chains walked, the fields read and the
// excerpts cut from the bytes in place, with none of the text-mode copying of the program's
// page builder. It is taken only where the bytes it reads are ones the text-mode read would
// deliver unchanged, so that every row is the one the page builder makes:
//   - both words of the query are listed with a chain head from 1 to chain_step_limit();
//   - every record of the chains the query walks is whole and plain: no NUL, LF, CR or
//     Ctrl-Z in it, and its line, word and next fields only blanks around a run of digits;
//   - each successor is 0 or names a record from 1 to chain_step_limit(), and no chain has
//     more records than chain_step_limit().
// Otherwise nothing is listed and the caller runs the page builder (run_query), which says
// what is wrong as the program would. A line whose slot is not whole (or does not end in
// CR LF) or whose text holds a NUL, LF, CR or Ctrl-Z has its excerpt cut by the program's
// own make_excerpt, for that row alone.
//
// The reading is the engine's own reader of plain bytes (textbase/plain_bytes.hpp): its
// lookup, chain walk, merge cursor, plain line and excerpt cut, and the row writer the
// result page lays its rows out by (textbase/row_writer.hpp). What is left here is the
// tool's: the listings into buffers, a set's volume rows, JSON's rows and the counts.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/base/threads.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

// What one find_direct did, for the tests that compare the ways of reading.
struct DirectFindReport {
  bool taken = false;                    // the rows came from find_direct
  std::int64_t rows = 0;                 // the rows listed
  std::int64_t rows_cut_by_program = 0;  // rows whose excerpt make_excerpt cut
  bool made_ahead = false;               // by VolumeRowsAhead, with other volumes at once
};

// Lists the rows of the query to `out` as find prints one base's rows (every row, UTF-8
// unless `raw`), from `base`; a line that is not plain has its excerpt cut by the program's
// make_excerpt over the same mapped bytes. False, with nothing written, when the base is not plain for this query
// (see above) or a word of it is absent: the caller then lists it with run_query. True with
// `report` filled otherwise; the listing stops early when `out` fails.
bool find_direct(const MappedBase& base, const ParsedQuery& query, bool raw, std::ostream& out,
                 DirectFindReport& report);

// One volume of a set, as find lists a set's rows.
struct VolumeRows {
  std::string_view label;        // the volume's label in the listing, shown escaped
  std::int64_t rows_before = 0;  // the rows of the volumes before it: its running numbers go on from there
  bool count_only = false;       // the rows counted into `report`, none listed
};

// The same for a volume of a set: its rows as volume_row prints them (tools/output/rows.hpp),
// numbered on through the set, or only counted. Declines as find_direct does.
bool find_direct_in_volume(const MappedBase& base, const ParsedQuery& query, bool raw, const VolumeRows& volume,
                           std::ostream& out, DirectFindReport& report);

// Each row of the query over one mapped base as the page builder makes it, numbered on from
// `rows_before`, its line through the set from `lines_before`, handed to `sink` with its
// line's text (what a text-mode read delivers, trailing blanks removed) until it returns
// false: the rows a row sink of run_query takes (tools/query/query_rows.hpp), for the outputs
// that take a row's excerpt and its line's text alone (JSON). False, with nothing handed on,
// when the base is not plain for the query (see above), a word is absent, or a row's line is
// not plain; true with `report` filled otherwise.
using DirectRowSink = std::function<bool(const QueryRow& row, std::string_view text)>;
bool direct_rows(const MappedBase& base, const ParsedQuery& query, std::int64_t rows_before, std::int64_t lines_before,
                 const DirectRowSink& sink, DirectFindReport& report);

// The lines of the rows of a one-word query over `base`, in their order, taken from find's
// own walk of the word's chain: a one-word query has a row for each record of its chain,
// showing its line. False, with nothing decided, when the base is not plain for the query
// (see above) or the query is not of one word; true with `listed` false when the list does
// not hold the word.
bool one_word_row_lines(const MappedBase& base, const ParsedQuery& query, std::vector<int>& lines, bool& listed);

// The rows of a set's volumes made several at once, ahead of their turn, by `jobs` threads:
// each volume mapped on its own, its words looked up and its chains walked in its own bytes,
// its rows counted and, once the rows of every volume before it are known, printed into a
// buffer of its own, none of it through the program's reading operations, which serve one
// base at a time. At most twice `jobs` volumes are worked on or waiting to be taken. The set
// is still listed volume by volume in order (run_query), each volume taking its rows from
// here when they were made for the rows before it; a volume that is not plain, or whose
// excerpts only the program can cut, is left to be listed as before. Where fewer threads can
// be had than `jobs`, those there are make the volumes; where none can, every volume is left
// to be listed as before.
class VolumeRowsAhead {
 public:
  VolumeRowsAhead(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count_only, int jobs);
  ~VolumeRowsAhead();
  VolumeRowsAhead(const VolumeRowsAhead&) = delete;
  VolumeRowsAhead& operator=(const VolumeRowsAhead&) = delete;

  // What a volume made ahead hands over.
  struct Taken {
    std::string printed;  // its rows as volume_row prints them (none when counting)
    DirectFindReport report;
    int lines = 0;                           // the lines of its text
    std::vector<std::string> warnings;       // its files longer than a base's, as map_base says
    std::vector<std::string> changed_files;  // its files that shrank while they were read
  };

  // The rows of target.volumes[v], numbered on from `rows_before`, in `taken`. False when
  // they were not made for those rows: the caller then reads the volume itself, and
  // `taken.changed_files` still names the files that shrank while they were read here. Volumes are
  // taken in order, each once. Running out of memory in making them is thrown here.
  bool take(std::size_t v, std::int64_t rows_before, Taken& taken);
  // A taken volume's buffer, once printed, for a volume after it: its memory is already the
  // process's, and new memory costs a page fault a page.
  void give_back(std::string&& printed);

 private:
  struct Made;
  void work();
  void make(std::size_t v, Made& made, std::unique_lock<std::mutex>& held);
  // Carries the rows before volume v on to the volumes after it that are counted.
  void number_on(std::size_t v);

  const QueryTarget& target_;
  const ParsedQuery& query_;
  bool raw_;
  bool count_only_;
  std::size_t window_;
  // Under lock_:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Made>> made_;               // a volume's, until it is taken
  std::vector<std::int64_t> rows_;                        // each volume's rows once counted, else -1
  std::vector<std::optional<std::int64_t>> rows_before_;  // the rows before each volume, once known
  std::size_t next_ = 0;                                  // the next volume to make
  std::size_t taken_ = 0;                                 // the volumes taken so far
  bool stopping_ = false;
  std::vector<std::string> spare_;  // buffers given back
  ThreadGroup workers_;             // last, so joined before anything they use ends
};

}  // namespace quaridex::tools
