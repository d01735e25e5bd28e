/*
 * Lists the words of a base that start with a given prefix, each with its number of occurrences.
 * run_words loads the image, goes through the entries in list order and gets each count from
 * chain_length, which follows the entry's chain of records. Bad arguments or an unreadable base
 * end the run before anything is listed, while warnings go to err and the listing goes on.
 */
#include "tools/commands/base_words.hpp"

#include <cstdio>
#include <ostream>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/make/source_text.hpp"

namespace quaridex::tools {

int chain_length(const BaseImage& image, int entry) {
  const int records = image.record_count();
  int count = 0;
  // The bound on count is what ends a loop: with 5 records and a chain running 2, 4, 2, 4, the
  // walk stops at 5.
  for (int r = field_value(image.entry_head_field(entry)); r >= 1 && r <= records && count < records;
       r = field_value(image.record_next_field(r))) {
    ++count;
  }
  return count;
}

int run_words(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty() || arguments.size() > 2 || (arguments[0].size() > 1 && arguments[0][0] == '-')) {
    err << kToolName << ": words: needs NAME\nusage: " << kToolName << " words NAME [PREFIX]\n";
    return kExitTrouble;
  }
  // An accented prefix is folded as a folded base lists its words: é gives E.
  const std::string prefix = textbase::to_capitals(fold_to_ascii(arguments.size() == 2 ? arguments[1] : std::string()));
  BaseImage image;
  std::string error;
  if (!read_base_image(arguments[0], false, image, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  for (const std::string& warning : image.warnings) err << warning << '\n';
  for (int i = 1; i <= image.entry_count(); ++i) {
    const std::string_view word = image.entry_word(i);
    if (word.substr(0, prefix.size()) != prefix) continue;
    char line[64];
    // The precision is the word's own size because a view need not end in a null byte. The newline
    // is dropped before the conversion, which would turn it into a glyph, and written again after
    // it.
    const int n = std::snprintf(line, sizeof line, "%-*.*s %6d\n", textbase::kWordFieldBytes,
                                static_cast<int>(word.size()), word.data(), chain_length(image, i));
    // A damaged list's control bytes leave as their glyphs, never as themselves.
    out << platform::cp437_to_utf8(std::string_view(line, static_cast<std::size_t>(n - 1)), false) << '\n';
  }
  return kExitSuccess;
}

}  // namespace quaridex::tools
