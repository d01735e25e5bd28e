#pragma once
// Dispersion: how evenly a word's occurrences, or a query's rows, spread over the parts of a
// text. The parts are the volumes of a set, or K equal parts of the text's lines, the lines of
// a set counted one volume after another as plot counts them: line l of L lines is in part
// cell_of_line(l, L, K), as plot spreads lines over its cells. A part's size s_i is its share of the
// text's occurrences.
//
// Range is how many parts hold the word at least once. The measure is Gries' deviation of
// proportions, DP = 1/2 * sum |v_i / f - s_i| (tools/stats/measures.hpp): it takes parts of
// unequal size, as volumes are, runs from 0 (spread as the parts are) towards 1 (all in one
// small part), and does not grow or shrink with K the way Juilland's D does.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/stats/token_stream.hpp"

namespace quaridex::tools {

// The part (or plot cell) of `line` (1-based) among `cells` equal parts of `lines` lines,
// from 0. REQUIRES: 1 <= cells <= lines.
int cell_of_line(int line, int lines, int cells);
// The first line of part `cell`.
int first_line_of_cell(int cell, int lines, int cells);

// Equal parts of one base's lines, or of a set of one volume, when none are asked for.
inline constexpr int kDefaultParts = 10;

// --parts texts: one part a text of a set of texts.
inline constexpr int kPartsByText = -1;

struct TextParts {
  bool by_volume = false;           // part i is volume i + 1
  std::vector<int> volume_part;     // by text: each volume's part, its text's place in the set
  int count = 0;                    // K
  int lines = 0;                    // the text's lines, through a set
  std::vector<int> offsets;         // the lines before each volume
  std::vector<int> volume_lines;    // each volume's lines
  std::vector<std::int64_t> sizes;  // each part's occurrences
};

// A number of parts from the command line: digits only, at most 9 of them, 2 or more; or
// "texts", kPartsByText.
bool read_parts(const std::string& text, int& parts);

// The parts of a text whose volumes hold `volume_lines` lines: `requested` equal parts of its
// lines, or with 0 the volumes of a set of two or more, else kDefaultParts (as many as there
// are lines when fewer, and at least one), every size 0. False when more parts are requested
// than the text has lines.
// With `volume_texts` (a set of texts: each volume's text, from 0), the parts are its texts
// when `requested` is kPartsByText or 0. REQUIRES: `requested` is not kPartsByText without them.
bool plan_parts(const std::vector<int>& volume_lines, bool is_set, int requested, TextParts& parts,
                const std::vector<int>& volume_texts = {});

// "10 parts", "8 volumes" or "66 texts".
std::string parts_name(const TextParts& parts);

// "quaridex-base: FILE: 20 lines cannot make 50 parts".
std::string too_many_parts_message(const std::string& file, int lines, int parts);

// The part of line `line` (from 1) of volume `volume` (from 0). A line the index names past
// its volume's lines counts in its volume's last line, one before the first in its first.
int part_of_line(const TextParts& parts, std::size_t volume, int line);

// Adds each occurrence of volume `volume`, by its line, to the size of its part.
void add_part_sizes(std::span<const int> lines, std::size_t volume, TextParts& parts);

// Occurrences by part, only the parts that hold some, in ascending order.
struct PartCounts {
  std::vector<int> held;
  std::vector<std::int64_t> counts;
  std::int64_t total = 0;

  void add(int part, std::int64_t n = 1);
  int range() const { return static_cast<int>(held.size()); }
};

// DP of `counts` over the parts; 0 when there is none.
double dispersion_dp(const PartCounts& counts, const TextParts& parts);

}  // namespace quaridex::tools
