#pragma once
// The rows of a query as the program's result list builds them, page after page, handed
// to the caller one by one: over one base, or over every volume of a set in order. Every
// way find prints (plain rows, volume rows, JSON, a count) and plot take these rows and
// this outcome; the one faster way to the same plain rows is find_direct
// (tools/query/direct_find.hpp), for a lone base or, offered each volume as a shortcut, a set.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

struct QueryRow {
  std::int64_t id = 0;        // the running number from 1, through the set for a set's rows
  int record = 0;             // the occurrence's record in its base's NAME.IDX
  int line = 0;               // the line the row shows (columns 6 to 11), within its base
  std::int64_t set_line = 0;  // the line through the set: the volumes' lines one after the other
  std::string_view row;       // the program's row of 39 characters, code-page-437 bytes
  int hit_words = 1;          // the words of the hit: a phrase's, else 1
  // The base the row was read from, open while the row is handed over; null for a row cut
  // from the mapped bytes alone.
  textbase::TextBase* base = nullptr;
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
inline constexpr int kBaseNotOpened = 3;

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
};

// How the bases are read: mapped (what the commands do), or, to show that both agree, their
// files one record at a time as the program reads them.
enum class BaseReading { kMapped, kFromFiles };

// A faster way to one volume's rows, tried once the volume is mapped and open for the
// program's reading operations, before the page builder: it lists the rows itself,
// numbered on from `rows_before` (and its lines from `lines_before` through the set), and
// returns true with their number in `rows`; false, having listed nothing, leaves the volume
// to the page builder.
using VolumeShortcut = std::function<bool(const Volume& volume, const MappedBase& base, std::int64_t rows_before,
                                          std::int64_t lines_before, std::int64_t& rows)>;

// A volume's rows made before it is opened (find's rows made on other threads): it lists
// them itself, numbered on from `rows_before`, and returns true with `outcome` holding their
// number, the lines of the volume's text and its files' warnings; false, having listed
// nothing, leaves the volume to be opened and read as any other, `outcome.changed_files`
// naming the files it found shrinking while it read them.
using VolumeMadeAhead = std::function<bool(const Volume& volume, std::int64_t rows_before, QueryOutcome& outcome)>;

// Runs `query` over every base of `target` in order and hands every row to `sink`, each
// volume first offered to `ahead`, then, once opened, to `shortcut`, when there are those.
QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const RowSink& sink,
                       BaseReading reading = BaseReading::kMapped, const VolumeShortcut& shortcut = {},
                       const VolumeMadeAhead& ahead = {});

// "quaridex-base: LIGHT*: matches 7 words", one line for each pattern of the query.
std::vector<std::string> pattern_notes(const QueryOutcome& outcome);

// For each word of the query longer than 14 letters, a line that says it was matched by its
// first 14 and which words of the text share them, read from the bases of `target`:
// "quaridex-base: KONFIGURATIONSDATEIEN: matched by its first 14 letters, KONFIGURATIONS,
// which 3 words of the text share: KONFIGURATIONSDATEI, ...". REQUIRES: the target is held
// still for reading.
std::vector<std::string> long_word_notes(const QueryTarget& target, const ParsedQuery& query);

// The message, one line for each absent word or one for the query, of a query that listed
// nothing over `target`.
std::string nothing_found_message(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome);

}  // namespace quaridex::tools
