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
  std::string gave_up;                  // a regular expression gave up on a word: the message
  // A phrase's regular expressions, each by its text: the listed words it matches.
  std::map<std::string, std::vector<std::string>> expression_words;
};

// The entries of the image's word list that `operand` (a word or a pattern) takes, in list
// order. A regular expression that gives up on a word (gave_up_message) takes none, and the
// message is put in `gave_up` where one is given.
std::vector<int> operand_entries(const BaseImage& image, const Operand& operand, std::string* gave_up = nullptr);

// The occurrences of `operand` in the base of `image`.
OperandFind find_operand(const BaseImage& image, const Operand& operand);

// The words of the text, whole and in capitals, that the list holds as `word`'s entry: those
// that share its first 14 letters. Read from the lines of the entry's occurrences.
std::set<std::string> words_sharing_entry(const BaseImage& image, const std::string& word);

}  // namespace quaridex::tools
