#pragma once
// The occurrences of one base in the order of its text, for the statistics that count word
// by word (collocates in a span of words, clusters) or part by part (dispersion). The index
// is read once: its records in file order, then each entry's chain over them.
//
// A token's place counts every word of the text before it, a stop word too: the index leaves
// a stop word out but its word number keeps its place. So two tokens stand next to each
// other only where the text has them so, from the end of a line onto the next as well, and
// a stop word between them keeps them apart.
#include <cstdint>
#include <span>
#include <vector>

#include "tools/base/base_image.hpp"

namespace quaridex::tools {

struct TokenStream {
  // Token i, in text order (line, then word number): its entry in the list (from 1), its
  // line (from 1), and with places its place among the text's words (from 0).
  std::vector<int> entries;
  std::vector<int> lines;
  std::vector<std::int64_t> places;  // empty unless asked for
  // Entry e's tokens, in text order: tokens_of[entry_start[e] .. entry_start[e + 1]).
  std::vector<int> entry_start;
  std::vector<int> tokens_of;
  bool read_fault = false;  // a chain ended at a record that names no record, or looped

  std::size_t size() const { return entries.size(); }
  std::span<const int> tokens_of_entry(int e) const {
    return {tokens_of.data() + entry_start[static_cast<std::size_t>(e)],
            static_cast<std::size_t>(entry_start[static_cast<std::size_t>(e) + 1] -
                                     entry_start[static_cast<std::size_t>(e)])};
  }
};

enum class Places { kLeftOut, kCounted };

// The tokens of the base of `image`. With Places::kCounted the text is read too, to count
// the words of every line. REQUIRES: the image holds the text when places are counted.
TokenStream read_token_stream(const BaseImage& image, Places places);

// What else ends a run of tokens that stand one after another, beyond a stop word and a
// volume's edge, each stopping wherever the one before it does:
//   kNone         nothing: a run goes on over every line end and every mark of the text;
//   kPunctuation  any character between two words but a letter, a blank, an apostrophe or a
//                 hyphen; a line end is a blank (a sentence goes on over it), but two in a row,
//                 with no word between, end a paragraph and stop a run;
//   kLines        every line end as well.
// A letter here is one of cp437's, accented and Greek ones too, which split the index's words
// but no sentence.
enum class SequenceStop { kNone, kPunctuation, kLines };

// For each token of `s`, whether the text between the token before it and it stops a run by
// `stop`: 1 where it does, 0 elsewhere, the first token's 0. Only read where the two stand one
// after another. REQUIRES: `s` was read with places counted, from this image.
std::vector<char> sequence_stops(const BaseImage& image, const TokenStream& s, SequenceStop stop);

// The line of every occurrence a chain reaches, in file order: what the parts of a text weigh,
// read without putting the occurrences in text order. `read_fault` as TokenStream's.
std::vector<int> occurrence_lines(const BaseImage& image, bool& read_fault);

// Each entry's occurrences (lengths[e] for entry e), counted in one pass over an index whose
// links all go forward, as a built one's do; empty for any other, whose chains are to be
// followed one by one.
std::vector<int> chain_lengths_in_one_pass(const BaseImage& image);

}  // namespace quaridex::tools
