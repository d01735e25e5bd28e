#pragma once
// Key word in context, as concordancers show it: each hit at one column, as much of the text
// before it and after it as the width holds, taken across the neighbouring lines; rows that
// may be sorted by the hit or by the words at chosen places to its left or right.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/output/rows.hpp"
#include "tools/output/source_lines.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

// A row's hit and the text around it, code-page-437 bytes of the base, or UTF-8 of its
// source when `utf8`: `before` ends where the hit starts, `after` starts where it ends;
// blanks stand between lines.
struct HitContext {
  std::string before;
  std::string hit;
  std::string after;
  bool utf8 = false;
};

// The hit of `row` (its word, or a phrase's words) with up to `reach` characters on either
// side, from its line and the lines around it. REQUIRES: the row's base is open for the
// program's reading operations (as it is while the row is handed over).
HitContext hit_context(const QueryRow& row, const LineReader& text_of, std::size_t reach);

// The same from the source's own lines: the hit in source line `line`, the `word`-th word from
// source column `column` and the `words` words from it (SourceLines::hit), with up to `reach`
// characters (code points) on either side, from that line and the lines around it, UTF-8 with
// each tab as a blank; a phrase whose words go on past the line's end goes on in the next line.
// False, `context` untouched, when the lines do not hold the hit.
bool source_hit_context(const SourceLines& source, std::int64_t line, std::int64_t column, int word, int words,
                        std::size_t reach, HitContext& context);

// Where the hit stands within `row`'s excerpt (the row's last 28 characters): its first
// place and its length there, the length 0 when it stands outside. The same REQUIRES.
void hit_in_excerpt(const QueryRow& row, const LineReader& text_of, std::size_t& at, std::size_t& length);

// Where the hit stands within the text of `row`'s line: its first place and its length
// there (a phrase's up to the line's end). The same REQUIRES.
void hit_in_line(const QueryRow& row, const LineReader& text_of, std::size_t& at, std::size_t& length);

// A sort key: the hit (place 0), or the word `place` places to its left (negative) or right.
struct SortKey {
  int place = 0;
};

// "hit", "1L", "2R", ... separated by commas. False when `text` is not such keys.
bool read_sort_keys(std::string_view text, std::vector<SortKey>& keys);

// The word at `key` (in capitals, empty when there is none so far away).
std::string sort_word(const HitContext& context, SortKey key);

// The context in `width` characters: the hit starting at the middle column, the text before
// it to its left, after it to its right, appended to `out` (UTF-8 unless `raw`, the hit in
// colour when `color`). A UTF-8 context is counted in code points, each taken as one column:
// a wide or a combining character shifts the columns after it on that row.
void append_kwic(std::string& out, const HitContext& context, std::size_t width, bool raw, bool color);

// A KWIC row as data, for a table: the text of the row append_kwic makes in `width` either
// side of the hit, but only its whole words (a word the row's edge cuts is left out, words
// being what blanks part) and without the blanks at either end; the hit as that row shows it.
// In the context's own bytes (code page 437, or UTF-8 when `context.utf8`).
struct KwicSides {
  std::string left;
  std::string hit;
  std::string right;
};
KwicSides kwic_sides(const HitContext& context, std::size_t width);

}  // namespace quaridex::tools
