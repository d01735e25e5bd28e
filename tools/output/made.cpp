#include "tools/output/made.hpp"

#include "tools/base/base_image.hpp"

namespace quaridex::tools {

std::string_view tool_version() { return QUARIDEX_VERSION; }

void add_made_target(TableSummary& summary, const std::string& name, const QueryTarget& target,
                     std::string_view prefix) {
  auto& made = summary.made;
  if (prefix.empty()) made.emplace_back("version", Cell::utf8_text(tool_version()));
  const std::string key(prefix);
  // The other side is named by the prefix alone: "reference", as --json has always named it.
  const std::string name_key = prefix.empty()         ? std::string(target.is_set ? "set" : "base")
                               : prefix.back() == '_' ? key.substr(0, key.size() - 1)
                                                      : key;
  made.emplace_back(name_key, summary.held_text(name));
  // The sizes come from the files themselves, as the program reads them: the text's slots
  // and the index's records, of the files the read holds. Whatever a volume's size, they
  // cost an open of each.
  std::int64_t lines = 0, occurrences = 0;
  bool lines_known = true, occurrences_known = true;
  for (const Volume& v : target.volumes) {
    int n = 0;
    std::string error;
    lines_known = lines_known && text_line_count(v.name, n, error);
    lines += n;
    std::int64_t records = 0;
    occurrences_known = occurrences_known && index_record_count(v.name, records, error);
    occurrences += records;
  }
  if (lines_known) made.emplace_back(key + "lines", Cell::whole_number(lines));
  if (occurrences_known) made.emplace_back(key + "occurrences", Cell::whole_number(occurrences));
}

void add_made_selection(TableSummary& summary, const Arguments& given) {
  if (const std::string* texts = given.value("--texts")) summary.made.emplace_back("texts", summary.held_text(*texts));
  std::string where;
  for (const auto& [option, value] : given.options) {
    if (option != "--where") continue;
    if (!where.empty()) where += " and ";
    where += value;
  }
  if (!where.empty()) summary.made.emplace_back("where", summary.held_text(std::move(where)));
}

void add_made_ignore(TableSummary& summary, const Arguments& given) {
  if (const std::string* file = given.value("--ignore")) summary.made.emplace_back("ignore", summary.held_text(*file));
}

}  // namespace quaridex::tools
