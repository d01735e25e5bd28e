#pragma once
// The one route of every query of quaridex-base: for each base of a target, or each volume of
// a set in order (several at once on threads of their own where asked), the base opened as a
// TextBase over its mapped bytes (or its files, as the program reads them), the engine's rows
// of the query found in it (textbase/found_rows.hpp: walked in place where the bytes allow,
// else the program's own result pages), counted so that the rows are numbered on through the
// set, listed into what the command prints of them, and that printed in the volumes' order.
// A query the program's grammar cannot hold (a pattern, a phrase) has its operands' rows
// found by their occurrences (operands.hpp) and goes the same way from there.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/found_rows.hpp"
#include "textbase/text_base.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

struct QueryRow {
  std::int64_t id = 0;        // the running number from 1, through the set for a set's rows
  int line = 0;               // the line the row shows (columns 6 to 11), within its base
  std::int64_t set_line = 0;  // the line through the set: the volumes' lines one after the other
  std::string_view row;       // the program's row of 39 characters, code-page-437 bytes
  int word = 1;               // the number of the hit's word in its line
  int hit_words = 1;          // the words of the hit: a phrase's, else 1
  // Its last 28 characters, the excerpt.
  std::string_view excerpt() const { return row.substr(row.size() < 11 ? row.size() : 11); }
};

// Reads the text of `line` of the base being queried (only while a row is being handed
// over): the bytes a text-mode read delivers, up to the LF, trailing blanks removed.
using LineReader = std::function<std::string(int line)>;
// Takes each row with its volume; false stops the query there.
using RowSink = std::function<bool(const Volume& volume, const QueryRow& row, const LineReader& text_of)>;

// How a query went.
inline constexpr int kRowsListed = 0;
inline constexpr int kQueryWordAbsent = 1;  // a word of the query is in no word list
inline constexpr int kNoCombination = 2;    // the words are there, but no row qualifies
inline constexpr int kBaseNotOpened = 3;    // or the query cannot be answered in it (failed_message)

// What a case-sensitive operand found over the bases, for saying why it found nothing.
struct SpeltOccurrences {
  std::string spelt;   // the operand as typed (operand_as_spelt)
  std::string listed;  // as the list holds it (operand_text), as an absent word is named
  std::int64_t kept = 0;
  std::int64_t not_spelt_so = 0;
  std::int64_t other_cases = 0;
};

struct QueryOutcome {
  int result = kRowsListed;
  std::int64_t rows = 0;
  std::int64_t lines = 0;                  // the lines of the bases' texts
  std::string failed_message;              // kBaseNotOpened: the whole message
  std::vector<std::string> warnings;       // files longer than a base's, read up to there
  std::vector<std::string> read_faults;    // the index of each base whose damaged chain ended its rows
  std::vector<std::string> changed_files;  // files that shrank while they were read; their rows are not theirs
  // kQueryWordAbsent: what no base holds, each named once: a word that no word list holds,
  // a pattern that matches no word (with its '*'), a phrase whose words never stand in a row
  // (in its quotes).
  std::vector<std::string> absent_words;
  std::string first_list;                                      // the first base's word list, for the suggestions
  std::map<std::string, std::set<std::string>> pattern_words;  // each pattern's matching words over all bases
  std::vector<SpeltOccurrences> spellings;                     // a case-sensitive query's operands, each spelling once
};

// How the bases are read: mapped, the engine walking their chains in place where it can (what
// the commands do); mapped, read only as the program reads a base; or their files one record
// at a time, as the program reads them. The last two are kept to show that all three agree.
enum class BaseReading { kMapped, kMappedAsTheProgram, kFromFiles };

// How one volume's rows were made, for the tests that compare the ways of reading.
struct VolumeReport {
  bool in_place = false;  // its chains walked in place
  std::int64_t rows = 0;
  std::int64_t rows_cut_by_program = 0;
};

// A base or volume open for its rows: its mapping (or files), the engine's base over it and
// the rows found in it.
struct OpenedVolume {
  const Volume* volume = nullptr;
  MappedBase mapped;
  textbase::TextBase base;
  textbase::FoundRows found;
  std::vector<int> hit_words;            // a phrase's rows: each row's words, in the rows' order
  QueryOutcome outcome;                  // this volume's part of the whole
  std::int64_t rows_cut_by_program = 0;  // rows found in place whose excerpt make_excerpt cut
  std::int64_t counted = -1;             // its rows, where they were counted before being listed
  VolumeReport report;                   // how its rows were made, once they are
};

// What a command's rows of one volume are printed into: the bytes kept for the route to write
// in the volumes' order or, with `out`, written there as they fill (the volumes listed one
// after another).
struct PrintedRows {
  // Standard output's buffer takes pieces of this many bytes as they stand.
  static constexpr std::size_t kWriteBytes = std::size_t{1} << 16;

  std::string bytes;
  std::ostream* out = nullptr;
  // Writes what is kept once it passes a piece of standard output's buffer; false once the
  // output has failed. Asked after every row.
  bool flush_if_full() { return bytes.size() < kWriteBytes || flush(); }
  bool flush();
};

// The running number, line and row of each row of a volume as a QueryRow, handed to `each`
// with a reader of the lines' texts until it returns false: the rows as every printer but the
// fastest takes them. `rows_before` and `lines_before` are the set's before this volume.
bool hand_rows_on(OpenedVolume& opened, std::int64_t rows_before, std::int64_t lines_before,
                  const std::function<bool(const QueryRow& row, const LineReader& text_of)>& each);

// How a command prints one volume's rows (list_found_rows over opened.base and opened.found),
// numbered on from `rows_before` (and its lines from `lines_before`, known where the volumes
// are listed one after another, else 0), into `printed`, with the number of rows it took in
// `rows`; false stops the query there. Called on the thread that reads the volume.
using VolumeLister = std::function<bool(OpenedVolume& opened, std::int64_t rows_before, std::int64_t lines_before,
                                        PrintedRows& printed, std::int64_t& rows)>;

// How a query runs: how its bases are read, on how many threads (1 lists the volumes one after
// another on the calling thread, the lister free to share what it keeps between them), and
// whether only its rows are counted (a count needs no text but its length).
struct QueryRun {
  BaseReading reading = BaseReading::kMapped;
  int jobs = 1;
  bool count_only = false;
  bool text_length_only = false;                 // of the text only its length is read, as for a count
  std::vector<VolumeReport>* reports = nullptr;  // when given, one a volume, in order
};

// Runs `query` over every base of `target` in order, each volume's rows listed by `lister`
// and what it printed written to `out`. A base that cannot be opened ends the run there
// (kBaseNotOpened, with its message), as does one whose words a regular expression gave up on; what the bases said
// (warnings, damaged chains, files that changed, absent words) is gathered in their order.
QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const QueryRun& run,
                       const VolumeLister& lister, std::ostream& out);

// The same, each row handed to `sink` with its volume, the volumes one after another.
QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const RowSink& sink,
                       BaseReading reading = BaseReading::kMapped);

// "quaridex-base: LIGHT*: matches 7 words", one line for each pattern of the query.
std::vector<std::string> pattern_notes(const QueryOutcome& outcome);

// For each word of the query longer than 14 letters (but for a case-sensitive query, which
// compares whole words), a line that says it was matched by its
// first 14 and which words of the text share them, read from the bases of `target`:
// "quaridex-base: KONFIGURATIONSDATEIEN: matched by its first 14 letters, KONFIGURATIONS,
// which 3 words of the text share: KONFIGURATIONSDATEI, ...". REQUIRES: the target is held
// still for reading.
std::vector<std::string> long_word_notes(const QueryTarget& target, const ParsedQuery& query);

// True when `word` (in capitals, matched by its first 14 letters) is absent from the lists
// of `target` but stands in the text of one of its bases: a word the text holds and its list
// does not is one its build left out as a stop word. A base that cannot be read holds none.
// Only the first kLeftOutScanBytes of the text are read (a stop word is a frequent word).
// REQUIRES: the target is held still for reading, and no list of it holds the word.
inline constexpr std::uint64_t kLeftOutScanBytes = std::uint64_t{16} << 20;
bool left_out_of_index(const QueryTarget& target, const std::string& word);

// The message of a plain word that no list of `target` holds: left_out_word_message when
// its build left it out as a stop word, else absent_word_message with the suggestions of
// `list` (a word list's bytes).
std::string absent_word_message(const QueryTarget& target, const std::string& word, std::string_view list);

// The message, one line for each absent word or one for the query, of a query that listed
// nothing over `target`.
std::string nothing_found_message(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome);

}  // namespace quaridex::tools
