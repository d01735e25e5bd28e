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
// The query's start, the merge and the excerpt rule are the program's own (textbase's
// query_chains, merge_step and excerpt_start), the merge over the chains walked once into
// memory: what is left here is the test that a chain is plain, the byte scanning and the
// output buffer.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tools/base/base_image.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

// What one find_direct did, for the tests that compare the ways of reading.
struct DirectFindReport {
  bool taken = false;                    // the rows came from find_direct
  std::int64_t rows = 0;                 // the rows listed
  std::int64_t rows_cut_by_program = 0;  // rows whose excerpt make_excerpt cut
};

// Lists the rows of the query to `out` as find prints one base's rows (every row, UTF-8
// unless `raw`), from `base`, which is open for the program's reading operations
// (use_mapped_base). False, with nothing written, when the base is not plain for this query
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

}  // namespace quaridex::tools
