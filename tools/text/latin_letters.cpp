#include "tools/text/latin_letters.hpp"

#include <unicode/brkiter.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace quaridex::tools {

namespace {

constexpr std::size_t kUnknownExamples = 3;
// The most words the thread keeps written: a text's common words, which are most of it.
constexpr std::size_t kMostKeptWords = 1 << 16;

// The transform and the word breaker of the thread, made when it first needs them: neither
// may be used by two threads at once, and a thread that meets only ASCII never makes them.
// The words already written are kept, since the transform takes some microseconds a word
// while a text repeats its words over and over.
struct Writers {
  std::unique_ptr<icu::Transliterator> transform;
  std::unique_ptr<icu::BreakIterator> words;
  std::unordered_map<std::u16string, std::string> written;
};

Writers& writers() {
  thread_local Writers made = [] {
    Writers w;
    UErrorCode status = U_ZERO_ERROR;
    w.transform.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) w.transform.reset();
    status = U_ZERO_ERROR;
    w.words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) w.words.reset();
    return w;
  }();
  return made;
}

bool ascii_letter_or_digit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void note_unknown(std::string_view utf8, DecodeCounts& counts) {
  ++counts.unknown;
  if (counts.unknown_examples.size() < kUnknownExamples &&
      std::find(counts.unknown_examples.begin(), counts.unknown_examples.end(), utf8) ==
          counts.unknown_examples.end()) {
    counts.unknown_examples.emplace_back(utf8);
  }
}

void count_letters(std::u32string_view run, DecodeCounts& counts) {
  for (const char32_t cp : run) {
    if (!u_isalpha(static_cast<UChar32>(cp))) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(cp), &status);
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    if (script == USCRIPT_LATIN) {
      ++counts.folded;
      continue;
    }
    const std::string name = uscript_getName(script);
    const auto at = std::find_if(counts.scripts.begin(), counts.scripts.end(),
                                 [&](const ScriptLetters& s) { return s.script == name; });
    if (at == counts.scripts.end()) {
      counts.scripts.push_back({name, 1});
    } else {
      ++at->letters;
    }
  }
}

// The transform's output for `text`, in UTF-8; the text as it stands when ICU's data cannot
// be had, so that its characters become '?'.
std::string transformed(const icu::UnicodeString& text) {
  icu::UnicodeString written(text);
  if (const auto& transform = writers().transform) transform->transliterate(written);
  std::string utf8;
  written.toUTF8String(utf8);
  return utf8;
}

// Appends `utf8` as ASCII: every character beyond it becomes '?'. With `word_only`, only its
// letters and digits are kept, the blanks between a Han word's syllables among what goes.
void append_ascii(std::string& out, std::string_view utf8, bool word_only, DecodeCounts& counts) {
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      if (!word_only || ascii_letter_or_digit(utf8[at])) out += utf8[at];
      ++at;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    length = std::min(length, utf8.size() - at);
    out += '?';
    note_unknown(utf8.substr(at, length), counts);
    at += length;
  }
}

// Appends the Latin form of `piece` as append_ascii writes it, from the words kept when it is
// one of them. Only a piece without '?' is kept, so that the characters that became '?'
// are counted each time.
void append_written(std::string& out, const icu::UnicodeString& piece, bool word_only, DecodeCounts& counts) {
  Writers& w = writers();
  std::u16string key(piece.getBuffer(), static_cast<std::size_t>(piece.length()));
  if (const auto kept = w.written.find(key); kept != w.written.end()) {
    out += kept->second;
    return;
  }
  const std::size_t unknown = counts.unknown;
  std::string written;
  append_ascii(written, transformed(piece), word_only, counts);
  out += written;
  if (counts.unknown != unknown) return;
  if (w.written.size() >= kMostKeptWords) w.written.clear();
  w.written.emplace(std::move(key), std::move(written));
}

}  // namespace

void add_script_letters(std::vector<ScriptLetters>& to, const std::vector<ScriptLetters>& from) {
  for (const ScriptLetters& s : from) {
    const auto at = std::find_if(to.begin(), to.end(), [&](const ScriptLetters& t) { return t.script == s.script; });
    if (at == to.end()) {
      to.push_back(s);
    } else {
      at->letters += s.letters;
    }
  }
}

void add_counts(DecodeCounts& to, const DecodeCounts& from) {
  to.unknown += from.unknown;
  to.folded += from.folded;
  add_script_letters(to.scripts, from.scripts);
  for (const std::string& e : from.unknown_examples) {
    if (to.unknown_examples.size() < kUnknownExamples &&
        std::find(to.unknown_examples.begin(), to.unknown_examples.end(), e) == to.unknown_examples.end()) {
      to.unknown_examples.push_back(e);
    }
  }
}

bool written_without_blanks(char32_t code_point) {
  const auto cp = static_cast<UChar32>(code_point);
  for (const UScriptCode script :
       {USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA, USCRIPT_THAI, USCRIPT_LAO, USCRIPT_KHMER, USCRIPT_MYANMAR}) {
    if (uscript_hasScript(cp, script)) return true;
  }
  return false;
}

bool append_latin_letters(std::string& out, std::u32string_view run, DecodeCounts& counts) {
  if (run.empty()) return false;
  count_letters(run, counts);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(run.data()), static_cast<int32_t>(run.size()));
  const bool cut = std::any_of(run.begin(), run.end(), written_without_blanks);
  icu::BreakIterator* words = cut ? writers().words.get() : nullptr;
  if (words == nullptr) {
    append_written(out, text, false, counts);
    return false;
  }
  // Word by word: a word of a script without blanks loses the blanks and marks the transform
  // sets inside it, and stands apart from a letter or digit before or after it.
  words->setText(text);
  bool last_was_word = false;
  for (std::int32_t from = words->first(), to = words->next(); to != icu::BreakIterator::DONE;
       from = to, to = words->next()) {
    const icu::UnicodeString piece(text, from, to - from);
    bool word = false;
    for (std::int32_t i = 0; i < piece.length() && !word; i = piece.moveIndex32(i, 1)) {
      // A letter, not a mark of punctuation that such scripts share (the ideographic full stop).
      const UChar32 c = piece.char32At(i);
      word = u_isalpha(c) && written_without_blanks(static_cast<char32_t>(c));
    }
    std::string written;
    append_written(written, piece, word, counts);
    if (written.empty()) continue;
    const bool joins = !out.empty() && ascii_letter_or_digit(out.back()) && ascii_letter_or_digit(written.front());
    if (joins && (word || last_was_word)) out += ' ';
    out += written;
    last_was_word = word;
  }
  return last_was_word;
}

std::string latin_letters(std::u32string_view run) {
  std::string out;
  DecodeCounts ignored;
  append_latin_letters(out, run, ignored);
  return out;
}

}  // namespace quaridex::tools
