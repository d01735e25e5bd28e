#include "tools/commands/words.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/commands/base_words.hpp"
#include "tools/make/source_text.hpp"
#include "tools/output/json_output.hpp"

namespace quaridex::tools {

namespace {

constexpr std::string_view kWordsCommandUsage = "usage: quaridex-base words NAME [PREFIX[*]] [--by-count] [--json]";

int list_words(const QueryTarget& target, const std::string& given_prefix, bool json, bool by_count, std::ostream& out,
               std::ostream& err);

}  // namespace

bool list_word_counts(const QueryTarget& target, const std::string& prefix, std::vector<WordCount>& words,
                      std::vector<std::string>& warnings, std::string& error) {
  words.clear();
  // Word lists are sorted as unsigned bytes, as std::string compares.
  std::map<std::string, std::int64_t> summed;
  for (const Volume& v : target.volumes) {
    BaseImage image;
    if (!read_base_image(v.name, false, image, error)) return false;
    warnings.insert(warnings.end(), image.warnings.begin(), image.warnings.end());
    for (int i = 1; i <= image.entry_count(); ++i) {
      const std::string_view word = image.entry_word(i);
      if (word.substr(0, prefix.size()) != prefix) continue;
      if (target.volumes.size() == 1) {
        words.push_back({std::string(word), chain_length(image, i)});
      } else {
        summed[std::string(word)] += chain_length(image, i);
      }
    }
  }
  for (const auto& [word, count] : summed) words.push_back({word, count});
  return true;
}

int run_words_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  bool json = false;
  bool by_count = false;
  for (const std::string& a : arguments) {
    if (a == "--json") {
      json = true;
    } else if (a == "--by-count") {
      by_count = true;
    } else if (a.size() > 1 && a[0] == '-') {
      err << kToolName << ": words: unknown option " << escape_name(a) << '\n' << kWordsCommandUsage << '\n';
      return kExitTrouble;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.empty() || positional.size() > 2) {
    err << kToolName << ": words: needs NAME\n" << kWordsCommandUsage << '\n';
    return kExitTrouble;
  }
  std::string prefix = positional.size() == 2 ? positional[1] : std::string();
  if (!prefix.empty() && prefix.back() == '*') prefix.pop_back();
  return read_target(positional[0], out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    return list_words(target, prefix, json, by_count, o, e);
  });
}

namespace {

int list_words(const QueryTarget& target, const std::string& given_prefix, bool json, bool by_count, std::ostream& out,
               std::ostream& err) {
  // The base's own words prints the list of one base in its order.
  if (!json && !by_count && !target.is_set) {
    std::vector<std::string> plain{target.volumes.front().name};
    if (!given_prefix.empty()) plain.push_back(given_prefix);
    return run_words(plain, out, err);
  }
  const std::string prefix = textbase::to_capitals(fold_to_ascii(given_prefix));
  std::vector<WordCount> words;
  std::string error;
  std::vector<std::string> warnings;
  const bool listed = list_word_counts(target, prefix, words, warnings, error);
  for (const std::string& warning : warnings) err << warning << '\n';
  if (!listed) {
    err << error << '\n';
    return kExitTrouble;
  }
  if (by_count) {
    std::stable_sort(words.begin(), words.end(),
                     [](const WordCount& a, const WordCount& b) { return a.count > b.count; });
  }
  std::string printed;
  std::int64_t occurrences = 0;
  for (const WordCount& w : words) {
    occurrences += w.count;
    if (json) {
      printed += '{';
      append_json_key(printed, "word", true);
      append_json_string(printed, w.word);
      append_json_number(printed, "count", w.count);
      printed += "}\n";
    } else {
      std::string padded = w.word;
      padded.resize(std::max<std::size_t>(padded.size(), textbase::kWordFieldBytes), ' ');
      platform::append_cp437_as_utf8(printed, padded, false);
      char count[32];
      const int n = std::snprintf(count, sizeof count, " %6lld\n", static_cast<long long>(w.count));
      printed.append(count, static_cast<std::size_t>(n));
    }
  }
  if (json) {
    printed += "{\"total\":" + std::to_string(words.size()) + ",\"occurrences\":" + std::to_string(occurrences) + "}\n";
  }
  out << printed;
  return kExitSuccess;
}

}  // namespace

}  // namespace quaridex::tools
