// Bases built from varied generated texts answer queries exactly as a direct scan of their
// text does. The scan below is a model of its own: the words of each line, the two-line
// window of AND and NOT, OR merged by line with the first word first on equal lines, and
// the excerpt around the word. It shares no code with the word list, the index or the
// page builder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// Only ASCII letters count, so a digit, an apostrophe or a byte of a two-byte character ends a
// word: "don't" gives DON and T, "caf\xC3\xA9" gives CAF, and "1990s" gives S.
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// ---- The generated texts --------------------------------------------------------------

constexpr const char* kWords[] = {"life",
                                  "Life",
                                  "LIFE",
                                  "family",
                                  "health",
                                  "insurance",
                                  "lifelong",
                                  "a",
                                  "I",
                                  "of",
                                  "the",
                                  "and",
                                  "counterrevolutionary",
                                  "counterrevolutions",
                                  "internationalization",
                                  "abcdefghijklmn",
                                  "abcdefghijklmno",
                                  "don't",
                                  "A4",
                                  "1990s",
                                  "caf\xC3\xA9",
                                  "na\xC3\xAFve",
                                  "x",
                                  "zebra",
                                  "Zebra",
                                  "quick",
                                  "brown",
                                  "fox"};
constexpr const char* kSeparators[] = {" ", " ", " ", ", ", ". ", " - ", "\t", "  ", "; ", " (", ") "};
constexpr const char* kLineEnds[] = {"\n", "\n", "\r\n", "\r"};

// A text of `lines` lines drawn from `seed`: words with skewed frequencies (low-numbered
// words more often), lines from empty to well past 72 characters, mixed line ends.
std::string generated_text(unsigned seed, int lines, bool long_lines) {
  // The seed fixes the text, since the standard defines the output of mt19937 exactly. Taking
  // draws with % keeps that true on all platforms, which the standard's distribution classes would
  // not.
  std::mt19937 random(seed);
  constexpr int kWordCount = static_cast<int>(std::size(kWords));
  std::string text;
  for (int n = 0; n < lines; ++n) {
    // A draw of 0 leaves the line empty; the longest lines have 23 words, or 7 in the short form.
    const int words = static_cast<int>(random() % (long_lines ? 24 : 8));
    std::string line;
    for (int w = 0; w < words; ++w) {
      if (w > 0) line += kSeparators[random() % std::size(kSeparators)];
      const int a = static_cast<int>(random() % kWordCount);
      const int b = static_cast<int>(random() % kWordCount);
      // The smaller of two draws favours low indexes: of the 784 pairs from 28 words, 55 give
      // index 0 and just one gives index 27.
      line += kWords[std::min(a, b)];
    }
    // The cut can fall inside a word or a two-byte character, so a shortened word may end a line.
    if (!long_lines && line.size() > 72) line.resize(72);
    text += line;
    text += kLineEnds[random() % std::size(kLineEnds)];
  }
  return text;
}

// ---- The model -------------------------------------------------------------------------

struct Place {
  int line;
  int column;  // 1-based
  // The full length of the word, which can exceed the 14 letters of its key; the excerpt is
  // centred by it.
  int length;
};

struct TextModel {
  std::vector<std::string> lines;                    // the 72 characters of each slot
  std::map<std::string, std::vector<Place>> places;  // by 14-letter key, in text order
  std::set<std::string> left_out;                    // keys of the text that the list does not hold

  explicit TextModel(const std::string& text_file) {
    // Slots are 78 bytes apart: 4 bytes are passed over, 72 are kept and 2 are left out, so the
    // second slot's text is bytes 82 to 153. The loop condition keeps substr from starting past
    // the end when a few bytes trail.
    for (std::size_t at = 0; at + 4 < text_file.size(); at += 78) lines.push_back(text_file.substr(at + 4, 72));
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const std::string& t = lines[n];
      for (std::size_t i = 0; i < t.size();) {
        if (!letter(t[i])) {
          ++i;
          continue;
        }
        const std::size_t start = i;
        while (i < t.size() && letter(t[i])) ++i;
        // Words with the same first 14 letters share one key: "abcdefghijklmn" and
        // "abcdefghijklmno" go in one list with lengths 14 and 15. The scan runs down the lines
        // and along each, so each list is in text order, which the OR merge in answer() needs.
        places[upper(t.substr(start, std::min<std::size_t>(i - start, 14)))].push_back(
            {static_cast<int>(n + 1), static_cast<int>(start + 1), static_cast<int>(i - start)});
      }
    }
  }

  // The asked word is cut and capitalised like the keys. An unlisted word gives an empty list,
  // which answer() takes as absent.
  std::vector<Place> of(const std::string& word) const {
    const auto found = places.find(upper(word.substr(0, 14)));
    return found == places.end() ? std::vector<Place>{} : found->second;
  }

  static bool near(const Place& p, const std::vector<Place>& others) {
    for (const Place& o : others) {
      if (std::abs(o.line - p.line) <= 2) return true;
    }
    return false;
  }

  std::string row(int number, const Place& p) const {
    const int half = p.length / 2;
    // The excerpt starts 14 columns before the word's middle, held between columns 1 and 46. For a
    // word of 4 letters, half is 2: column 30 starts it at 18, column 5 would give -7 and so
    // starts at 1, and column 58 gives 46, where the upper limit takes over without a jump.
    int start = p.column > 60 - half ? 46 : std::max(1, p.column + half - 14);
    // The added newline stands in column 73, so an excerpt from column 46 still spans 28
    // characters; the newline and what follows are cut off before printing.
    const std::string excerpt =
        (lines[static_cast<std::size_t>(p.line - 1)] + "\n").substr(static_cast<std::size_t>(start - 1), 28);
    char text[64];
    std::snprintf(text, sizeof text, "%-5d%-6d%-28s", number, p.line, excerpt.substr(0, excerpt.find('\n')).c_str());
    std::string shown(text);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // Trailing blanks are gone by now, both the padding to 28 and spaces of the excerpt itself, so
    // the row must match output that has none.
    return shown;
  }

  struct Answer {
    // 0 goes with rows and no message, 1 with a message and no rows.
    int status;
    std::string out;
    std::string err;  // a piece of the one message line, or empty for no message
  };

  // op: ' ' one word, '&' AND, '|' OR, '!' NOT.
  Answer answer(const std::string& w1, char op, const std::string& w2) const {
    // What the message says (the words it names are the find test's business).
    static const std::string kAbsent = ": no such word in ";
    static const std::string kLeftOut = ": left out of ";
    static const std::string kEmpty = " within 2 lines";
    std::vector<Place> first = of(w1);
    std::vector<Place> second = op == ' ' ? std::vector<Place>{} : of(w2);
    std::vector<Place> listed;
    if (op == '|' && first.empty()) std::swap(first, second);
    if (first.empty() || (op == '&' && second.empty())) {
      // The first absent word's message comes first: a word of the text that the list does not
      // hold was left out by the build's stop words, and is said to be.
      const std::string& absent = of(w1).empty() ? w1 : w2;
      return {1, "", left_out.count(upper(absent.substr(0, 14))) != 0 ? kLeftOut : kAbsent};
    }
    if (op == ' ' || second.empty()) {
      listed = first;
    } else if (op == '|') {
      std::size_t i = 0, j = 0;
      while (i < first.size() || j < second.size()) {
        if (j == second.size() || (i < first.size() && first[i].line <= second[j].line)) {
          listed.push_back(first[i++]);
        } else {
          listed.push_back(second[j++]);
        }
      }
    } else {
      for (const Place& p : first) {
        if (near(p, second) == (op == '&')) listed.push_back(p);
      }
    }
    if (listed.empty()) return {1, "", kEmpty};
    std::string out;
    for (std::size_t i = 0; i < listed.size(); ++i) out += row(static_cast<int>(i + 1), listed[i]) + "\n";
    return {0, out, ""};
  }
};

// ---- The test --------------------------------------------------------------------------

class RoundTrip : public testing::QuaridexTest {};

TEST_F(RoundTrip, FindAnswersAsADirectScanOfTheText) {
  struct Text {
    const char* name;
    unsigned seed;
    int lines;
    bool long_lines;
    const char* stopwords;
  };
  const Text texts[] = {
      {"short lines", 1, 60, false, ""},
      {"long lines that wrap", 2, 120, true, ""},
      {"many pages", 3, 1500, false, ""},
      {"long lines, many pages", 4, 900, true, ""},
      {"with stopwords", 5, 300, true, "the and of\na"},
      {"a few lines", 6, 7, false, ""},
  };
  const std::vector<std::string> words = {"life",
                                          "family",
                                          "health",
                                          "insurance",
                                          "lifelong",
                                          "a",
                                          "i",
                                          "of",
                                          "the",
                                          "counterrevolutionary",
                                          "zebra",
                                          "fox",
                                          "caf",
                                          "na",
                                          "ve",
                                          "t",
                                          "don",
                                          "s",
                                          "abcdefghijklmn",
                                          "absent",
                                          "lif",
                                          "lifel"};
  const char operators[] = {' ', '&', '|', '!'};
  const char* typed[] = {" ", " & ", "|", " ! "};
  int queries = 0;
  for (const Text& t : texts) {
    ScopedTempDir dir;
    const std::string name = dir.file("R");
    std::vector<std::string> arguments = {dir.write("source.txt", generated_text(t.seed, t.lines, t.long_lines)), name};
    if (*t.stopwords != '\0') arguments.insert(arguments.end(), {"--stopwords", dir.write("stop.txt", t.stopwords)});
    std::ostringstream build_out, build_err;
    ASSERT_EQ(run_build_command(arguments, build_out, build_err), 0) << t.name << ": " << build_err.str();
    // A stopword is not in the list: the model leaves it out too.
    TextModel model(testing::read_file(name + ".TXT"));
    for (const std::string& s : read_stopword_keys(t.stopwords)) {
      if (model.places.erase(s) != 0) model.left_out.insert(s);
    }
    MappedBase base;
    std::string error;
    ASSERT_TRUE(map_base(name, base, error)) << error;
    EXPECT_TRUE(check_base_image(base.image()).empty()) << t.name;

    for (std::size_t a = 0; a < words.size(); ++a) {
      for (std::size_t o = 0; o < std::size(operators); ++o) {
        for (std::size_t b = 0; b < (o == 0 ? 1 : words.size()); b += (o == 0 ? 1 : 3)) {
          const std::string& w1 = words[a];
          const std::string w2 = o == 0 ? "" : words[(a + b) % words.size()];
          const std::string query = o == 0 ? w1 : w1 + typed[o] + w2;
          if (query.size() > 32) continue;
          const TextModel::Answer expected = model.answer(w1, operators[o], w2);
          std::ostringstream out, err;
          const int status = run_find_command({name, query, "--raw"}, out, err);
          const std::string label = std::string(t.name) + ": " + query;
          EXPECT_EQ(status, expected.status) << label;
          EXPECT_EQ(out.str(), expected.out) << label;
          // A word beyond 14 letters is said to be matched by its first 14, and that is all.
          std::string said;
          bool noted = false;
          for (const std::string& line : testing::lines_of(err.str())) {
            const bool note = line.find(": matched by its first 14 letters, ") != std::string::npos;
            noted = noted || note;
            if (!note) said += line + '\n';
          }
          // A long word of the text, that is: one the list holds.
          const auto listed_long = [&](const std::string& w) {
            std::string key = w.substr(0, 14);
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return w.size() > 14 && model.places.count(key) != 0;
          };
          const bool long_word = listed_long(w1) || listed_long(w2);
          EXPECT_EQ(noted, long_word) << label;
          if (expected.err.empty()) {
            EXPECT_EQ(said, "") << label;
          } else {
            EXPECT_NE(err.str().find(expected.err), std::string::npos) << label << ": " << err.str();
          }
          ++queries;
        }
      }
    }
  }
  EXPECT_GT(queries, 1000);
}

}  // namespace
}  // namespace quaridex::tools
