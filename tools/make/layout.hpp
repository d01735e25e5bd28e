#pragma once
// Lines cut to slots, words, the list and the chains: a source's text laid out as the three
// files of a base, within the format's limits.
//
// CR LF, LF and CR end a line; a tab moves to the next multiple of 8 columns; every other
// control byte (below 32, and 127), NUL and Ctrl-Z included, becomes a blank and so
// separates words, except a Ctrl-Z that ends the source, which is dropped as the end mark
// of a DOS text. A line longer than 72 characters is wrapped after its last blank within
// the 72; a word longer than that is cut at 72. Numbers are written right-aligned and
// padded with blanks; the prefix of every text slot, the gap of every word entry and the
// first three columns of every occurrence record are blanks.
//
// The layout stops as soon as the base would pass the format's limits (99,999 lines, words
// or occurrences), so a source of any length costs at most a full base's memory.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/source_map.hpp"
#include "tools/text/encodings.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

struct BaseFiles {
  std::string text;   // NAME.TXT
  std::string list;   // NAME.LST
  std::string index;  // NAME.IDX
  // NAME.sources (tools/base/source_map.hpp); empty when the build keeps no source places,
  // and then a map the base had before is removed.
  std::string sources;
};

struct BuildOptions {
  std::set<std::string> stopwords;  // keys, as read_stopword_keys gives them
  bool fold = true;                 // letters outside A-Z written as A-Z letters
  std::string encoding;             // the source's encoding by name (encodings.hpp); empty: found
  std::string source_file;          // the source's absolute path, to keep its places; empty for none
};

// What a build made, for its closing line and its warnings.
struct BuildReport {
  long lines = 0;
  long words = 0;
  long occurrences = 0;
  std::size_t unknown_characters = 0;         // written as '?'
  std::size_t folded_letters = 0;             // letters outside A-Z written as A-Z letters
  std::vector<ScriptLetters> script_letters;  // other scripts' letters written in Latin letters
  std::vector<std::string> unknown_examples;  // the first few characters that became '?', in UTF-8
  long nonblank_characters = 0;               // of the text file's lines
  std::string encoding;                       // the encoding the source was read in
  bool encoding_assumed = false;              // Windows-1252, for a source that is not UTF-8
  long split_words = 0;                       // words split by letters outside A-Z
  std::vector<std::string> split_examples;    // the first three, "CAFÉ → CAF", in UTF-8
  long merged_words = 0;                      // words beyond 14 letters listed as one with another word
  std::string merged_example;                 // "KONFIGURATIONSDATEI and KONFIGURATIONSDATEIEN as KONFIGURATIONS"
};

// What a build says of the words of its lines: those that letters outside A-Z split, and
// those beyond 14 letters that share their first 14 with another word and so are listed as
// one.
class WordNotes {
 public:
  // The words of a line of the text file that letters outside A-Z split.
  void note_split_words(std::string_view text);
  // A line of the text file, for its characters other than blanks.
  void note_line(std::string_view text);
  // A word of 14 letters or more.
  void note_long_word(std::string_view word);
  void fill_report(BuildReport& report) const;

 private:
  long split_words_ = 0;
  long nonblank_characters_ = 0;
  std::vector<std::string> split_examples_;
  std::map<std::string, std::set<std::string>> long_words_;  // by their first 14 letters
  static constexpr std::size_t kSplitExamples = 3;
};

// The cp437 text cut into the lines of the text file, each at most 72 characters, with
// tabs expanded, control bytes made blanks and trailing blanks removed.
std::vector<std::string> split_into_lines(std::string_view cp437_text);

// The keys of a stopword file: its runs of letters in capitals, cut to 14.
std::set<std::string> read_stopword_keys(std::string_view content);

// The keys of the stop-word list in the file `path` ("-" is standard input), read whole as
// read_whole_file reads it, at most `most` bytes; `before_waiting` as there. False with
// `error` (the whole message, naming the file) when it cannot be read. The one reader of
// build --stopwords and of the commands' --ignore, so that a list means the same to both.
bool read_stopword_file(const std::string& path, std::size_t most, std::set<std::string>& keys, std::string& error,
                        const std::function<void()>& before_waiting = {});

// Lays the lines out as a base. Returns true, or false with `error` saying why (a text
// beyond the 5-digit fields or a line beyond the 2-digit word number); `source_name`
// names the text in the message. Gives up, false with `error` untouched, once an ending
// signal is noted (tools/base/ending_signals.hpp), for the caller to act on.
bool make_base_files(const std::vector<std::string>& lines, const std::set<std::string>& stopwords,
                     std::string_view source_name, BaseFiles& files, std::string& error);

// Each line of the text file that build makes of a source read as `source` says (decoded as
// source_text.hpp says, and folded with `fold`), with where it starts in the source, handed
// to `take` until it returns false; what the decoding counted is returned.
DecodeCounts for_each_text_line(const ReadSource& source, bool fold,
                                const std::function<bool(std::string_view text, SourcePlace place)>& take);

// The same lines, places and counts for a source whose text (as read_source hands it on)
// comes piece by piece; a source line is held until its end comes.
class TextLineFeed {
 public:
  using Take = std::function<bool(std::string_view text, SourcePlace place)>;
  // `source` gives the form and the way back to the source's bytes; its text is not read.
  TextLineFeed(const ReadSource& source, bool fold, Take take);
  ~TextLineFeed();
  TextLineFeed(const TextLineFeed&) = delete;
  TextLineFeed& operator=(const TextLineFeed&) = delete;
  // The next piece of the text; false once `take` has returned false.
  bool feed(std::string_view text);
  // The end of the text.
  bool finish();
  const DecodeCounts& counts() const;
  // The bytes held for want of their line's end.
  std::size_t held() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The base of a whole source (decoded as source_text.hpp says), made in one pass without a
// copy of its lines, and with options.source_file the map of its lines' places. `report`
// is filled in either way: on a refusal it holds the counts
// when the layout stopped.
bool build_base_files(std::string_view source, const BuildOptions& options, std::string_view source_name,
                      BaseFiles& files, BuildReport& report, std::string& error);
bool build_base_files(std::string_view source, const std::set<std::string>& stopwords, std::string_view source_name,
                      BaseFiles& files, std::string& error);

// The closing line of a build: "NAME: 700 lines, 999 words, 5,641 occurrences (6% of the
// format's capacity)", then the letters written as A-Z letters and the characters that
// became '?' when there were any.
std::string build_summary(std::string_view name, const BuildReport& report);

// What the closing line says after the counts: "; 25 letters outside A-Z written as A-Z
// letters; 1,204 letters of Cyrillic and 56 of Greek written in Latin letters; 2 characters
// without an ASCII form became '?'", or nothing. The scripts go by their letters, most first.
std::string characters_changed(const BuildReport& report);

// The warning about split words, empty when there were none.
std::string split_words_warning(std::string_view source_name, const BuildReport& report, bool folded);

// The warning that a source not in UTF-8 was read as Windows-1252, empty for any other.
std::string encoding_warning(std::string_view source_name, const BuildReport& report);

// The note about words beyond 14 letters that the list holds as one, empty when none is.
std::string merged_words_warning(std::string_view source_name, const BuildReport& report);

// The warning that a text is almost unsearchable: more than half of its characters other than
// blanks became '?', or it holds no word; empty for any other text.
std::string unsearchable_warning(std::string_view source_name, const BuildReport& report);

// All of a build's warnings and notes, each a line: the encoding, split words, merged words,
// an unsearchable text.
std::vector<std::string> build_warnings(std::string_view source_name, const BuildReport& report, bool folded);

}  // namespace quaridex::tools
