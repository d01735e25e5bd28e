/*
 * Loads a query's stop-word list through the stop-word file reader, then refuses a list holding
 * the word the command depends on.
 */
#include "tools/commands/ignore_option.hpp"

#include "tools/make/base_builder.hpp"
#include "tools/make/layout.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

bool read_ignore_option(const Arguments& given, std::set<std::string>& ignored, const std::string& kept,
                        const std::string& kept_shown, std::ostream& err) {
  const std::string* file = given.value("--ignore");
  if (file == nullptr) return true;
  std::string error;
  if (!read_stopword_file(*file, kLargestSourceBytes, ignored, error)) {
    err << error << '\n';
    return false;
  }
  // The lookup is exact, so `kept` must come in the same form as the set's entries; `ignored`
  // stays filled on this refusal.
  if (!kept.empty() && ignored.count(kept) != 0) {
    err << ignored_word_message(kept_shown, *file) << '\n';
    return false;
  }
  return true;
}

}  // namespace quaridex::tools
