#pragma once
// Letters of every script written as Latin ASCII letters, so that every word of a text in
// Cyrillic, Greek, Chinese or any other script is a run of A-Z letters that a base lists.
//
// The letters are written by ICU's standard transform "Any-Latin; Latin-ASCII": Cyrillic,
// Greek, Armenian, Georgian, Hebrew, Arabic and the Indic scripts letter by letter, Han as
// pinyin, kana as romaji, Hangul by its syllables. A text of a script written without blanks
// between its words (Han, Hiragana, Katakana, Thai, Lao, Khmer, Myanmar) is first cut into
// words by ICU's dictionary word breaking; each word is written without blanks inside it
// (a Chinese word of two syllables, 礼貌, is one word LIMAO), and the words apart by blanks.
//
// ICU is touched only once a character that needs it is met (here, and in the folding of
// Latin letters, tools/text/source_text.hpp): the transform and the word breaker are made at
// the first call and kept for the life of the process, so that a command over ASCII text
// never loads their data.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

// How many letters of one script were written in Latin letters ("Cyrillic", as ICU names
// the script).
struct ScriptLetters {
  std::string script;
  std::size_t letters = 0;
};

// What decoding a source counted: the characters written as '?', the letters outside A-Z
// written as A-Z letters, Latin ones (folded) and those of other scripts.
struct DecodeCounts {
  std::size_t unknown = 0;                    // written as '?'
  std::size_t folded = 0;                     // Latin letters outside A-Z written as A-Z letters
  std::vector<ScriptLetters> scripts;         // other scripts' letters, in the order first met
  std::vector<std::string> unknown_examples;  // the first few written as '?', distinct, in UTF-8
};
// Adds what `from` counted to `to`.
void add_counts(DecodeCounts& to, const DecodeCounts& from);

// Adds `from`'s letters to `to`, script by script.
void add_script_letters(std::vector<ScriptLetters>& to, const std::vector<ScriptLetters>& from);

// True for a character of a script written without blanks between its words.
bool written_without_blanks(char32_t code_point);

// Appends the Latin form of `run` to `out`, as ASCII bytes: a character the transform leaves
// outside ASCII (a symbol, most punctuation) becomes '?'. With a script written without
// blanks, the words are apart by blanks, and one is set before the first when `out` ends in a
// letter or digit; true when the run ends in such a word, for the caller to set a blank
// before a letter or digit that follows. REQUIRES: `run` holds no ASCII character.
bool append_latin_letters(std::string& out, std::u32string_view run, DecodeCounts& counts);

// The Latin form of one word typed in its own script, as append_latin_letters writes it.
std::string latin_letters(std::u32string_view run);

}  // namespace quaridex::tools
