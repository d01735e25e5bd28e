#pragma once
// The occurrences of a query's operands, for the queries that the program's grammar cannot
// hold: a pattern (the union of the listed words that match it, found through the sorted
// list for a prefix and by a scan of the list otherwise) and a phrase (the first word's
// occurrences that the phrase's other words follow at the next word positions of the
// index, from the end of a line onto the next; an expression of the phrase by any word it
// matches). A query of them is merged by the program's
// own rule (textbase/merge.hpp) over the lists, and its rows are made by the program's
// page-row rule (textbase/result_page.hpp).
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

// One occurrence: its line, its word number on the line, and its record in NAME.IDX.
struct Occurrence {
  int line = 0;
  int word = 0;
  int record = 0;
};

// What an operand found in one base.
struct OperandFind {
  std::vector<Occurrence> occurrences;  // in text order
  std::vector<std::string> absent;      // words of the operand that the list lacks
  std::vector<std::string> matched;     // a pattern's listed words that match it
  bool read_fault = false;              // a chain ended at a record that names no record
  // A case-sensitive operand: the occurrences left out for being spelt otherwise, and how
  // many of those differ from it only in case.
  std::int64_t not_spelt_so = 0;
  std::int64_t other_cases = 0;
  std::string gave_up;  // a regular expression gave up on a word: the message
  // A phrase's regular expressions, each by its text: the listed words it matches.
  std::map<std::string, std::vector<std::string>> expression_words;
};

// How the words of the text at an occurrence stand to a case-sensitive operand's spelling,
// each whole word of the text (of a phrase, each at its word position from the occurrence
// on) against the whole word as typed, or the pattern as typed with '*' for any letters.
enum class Spelling {
  kAsTyped,
  kOtherCase,  // the same letters, some in the other case
  kOtherWord,  // other letters: a longer word that shares its first 14, or a text that does not fit its index
};
Spelling spelling_at(const BaseImage& image, const Operand& operand, const Occurrence& occurrence);

// The entries of the image's word list that `operand` (a word or a pattern) takes, in list
// order. A regular expression that gives up on a word (gave_up_message) takes none, and the
// message is put in `gave_up` where one is given.
std::vector<int> operand_entries(const BaseImage& image, const Operand& operand, std::string* gave_up = nullptr);

// The occurrences of `operand` in the base of `image`; of a case-sensitive one, only those
// spelt as it is typed.
OperandFind find_operand(const BaseImage& image, const Operand& operand);

// The occurrences of `first`, an operand of `first_words` words (a phrase's, else 1), that
// have an occurrence of `second` (of `second_words` words) within `words` words either side
// (with `near`), or that have none (without): the words between the nearer ends of the two
// counted by their places in the text (words_before_lines), so 1 is the next or the previous
// word. An occurrence that shares a word with the first's counts as none. Both lists in text
// order; the result in the first's order.
std::vector<Occurrence> occurrences_within(const BaseImage& image, const std::vector<Occurrence>& first,
                                           int first_words, const std::vector<Occurrence>& second, int second_words,
                                           int words, bool near);

// The words of the text, whole and in capitals, that the list holds as `word`'s entry: those
// that share its first 14 letters. Read from the lines of the entry's occurrences.
std::set<std::string> words_sharing_entry(const BaseImage& image, const std::string& word);

}  // namespace quaridex::tools
