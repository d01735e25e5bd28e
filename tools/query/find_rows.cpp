#include "tools/query/find_rows.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "platform/cp437.hpp"
#include "textbase/merge.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/make/source_text.hpp"
#include "tools/query/direct_find.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The field of the query window holds 32 characters.
constexpr std::size_t kQueryCharacters = 32;
// The columns of a row: running number 1-5, line number 6-11, excerpt 12-39.
constexpr std::size_t kRowLineColumn = 5;
constexpr std::size_t kRowLineWidth = 6;

constexpr std::string_view kFindUsage = "usage: quaridex-base find NAME QUERY... [--raw]";
constexpr std::string_view kQueryGrammar = "a query is WORD, or WORD1 &, |, ! or blank, WORD2";

// Closes the base when the query is done, whichever way it ends.
struct FindSession {
  FindSession() = default;
  ~FindSession() { tb::close_text_base(); }
  FindSession(const FindSession&) = delete;
  FindSession& operator=(const FindSession&) = delete;
};

char operator_sign(tb::QueryOperator op) { return op == tb::kOr ? '|' : op == tb::kNot ? '!' : '&'; }

int edit_distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How many edits a suggestion may be away: one for a short word, more for longer ones.
int most_edits(std::size_t letters) { return letters <= 4 ? 1 : letters <= 8 ? 2 : 3; }

// The base being queried: mapped (from memory) or its names only (the files opened by the
// text base itself).
struct OpenedBase {
  MappedBase mapped;
  TextBaseNames names;
  std::string list;  // the word list for suggestions, when the files are read as files
};

// The base's files opened for the program's reading operations, from memory or as files;
// warnings about files longer than a base's go to `err` first. False with the message
// written when the base cannot be opened.
bool open_base(BaseReading reading, const std::string& name, OpenedBase& base, std::ostream& err) {
  std::string error;
  if (reading != BaseReading::kFromFiles) {
    if (!map_base(name, base.mapped, error)) {
      err << error << '\n';
      return false;
    }
    base.names = base.mapped.names;
    for (const std::string& warning : base.mapped.warnings) err << warning << '\n';
    use_mapped_base(base.mapped);
    return true;
  }
  base.names = resolve_base_names(name);
  std::vector<std::string> warnings;
  const struct {
    const std::string& path;
    long long most;
  } files[] = {{base.names.text_name, tb::kMostTextFileBytes},
               {base.names.list_name, tb::kMostListFileBytes},
               {base.names.index_name, tb::kMostIndexFileBytes}};
  for (const auto& file : files) {
    std::string warning;
    if (!inspect_base_file(file.path, file.most, warning, error)) {
      err << error << '\n';
      return false;
    }
    if (!warning.empty()) warnings.push_back(warning);
  }
  for (const std::string& warning : warnings) err << warning << '\n';
  std::string failed;
  if (tb::open_text_base_files({base.names.text_name, base.names.list_name, base.names.index_name}, &failed) == 0) {
    err << tool_message(failed, "", std::string("cannot open: ") + std::strerror(errno)) << '\n';
    return false;
  }
  return true;
}

// The words of the list for suggestions: the mapped list, or the file's read once.
std::string_view list_bytes(BaseReading reading, OpenedBase& base) {
  if (reading != BaseReading::kFromFiles) return base.mapped.list.bytes();
  BaseImage list_only;
  std::string error;
  if (read_base_image(base.names.list_name, false, list_only, error)) base.list = std::move(list_only.list);
  return base.list;
}

}  // namespace

std::string query_text(const std::string& word1, const std::string& word2, tb::QueryOperator op) {
  if (op == tb::kOneWord) return word1;
  return word1 + ' ' + operator_sign(op) + ' ' + word2;
}

std::string query_grammar_message(std::string_view query) {
  return std::string(kToolName) + ": '" + escape_name(query) + "': " + std::string(kQueryGrammar);
}

std::string absent_word_message(const std::string& word, std::string_view list_name, std::string_view list) {
  std::string message = tool_message(word, "", "no such word in " + escape_name(list_name));
  const std::vector<std::string> near = nearest_words(list, word);
  for (std::size_t i = 0; i < near.size(); ++i) message += (i == 0 ? "; did you mean " : ", ") + escape_bytes(near[i]);
  if (!near.empty()) message += '?';
  return message;
}

std::string no_rows_message(const std::string& word1, const std::string& word2, tb::QueryOperator op) {
  const std::string within = " within " + std::to_string(tb::kProximityLines) + " lines";
  const std::string why =
      op == tb::kNot ? "every " + word1 + " has " + word2 + within : "no " + word1 + within + " of " + word2;
  return tool_message(query_text(word1, word2, op), "", why);
}

std::string damaged_chain_message(const std::string& index_name) {
  return tool_message(index_name, "", "damaged: a chain ends at a record that cannot be read in full");
}

std::string query_as_typed(std::string_view argument) {
  std::string query;
  // A letter outside A-Z is folded to its ASCII letters as a folded base holds them: café
  // is typed as CAFE.
  for (const char c : fold_to_ascii(argument)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) continue;
    if (query.size() == kQueryCharacters) break;
    query += tb::to_capital(c);
  }
  while (!query.empty() && query.back() == ' ') query.pop_back();
  return query;
}

void append_printed_row(std::string& out, std::string_view row, bool raw) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  if (raw) {
    out += row;
  } else {
    platform::append_cp437_as_utf8(out, row, false);
  }
}

std::string printed_row(std::string_view row, bool raw) {
  std::string printed;
  append_printed_row(printed, row, raw);
  return printed;
}

FindOutcome find_rows(std::string word1, std::string word2, tb::QueryOperator op,
                      const std::function<bool(const std::vector<FoundRow>&)>& page) {
  FindOutcome outcome;
  std::vector<FoundRow> rows;
  rows.reserve(tb::kRowsPerPage);
  for (;;) {
    int rows_on_page = 0;
    const int result = tb::build_result_page(word1, word2, op, static_cast<int>(outcome.rows), rows_on_page);
    if (result == tb::kWordAbsent) return outcome;
    outcome.words_found = true;
    rows.clear();
    for (int i = 0; i < rows_on_page; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      FoundRow row;
      row.number = outcome.rows + i + 1;
      row.record = tb::result_page_records()[slot];
      // A filled slot holds a whole row of 39 characters.
      row.row = std::string_view(tb::result_page()[slot].data(), tb::kRowCharacters);
      row.line = tb::read_decimal(row.row.substr(kRowLineColumn, kRowLineWidth));
      rows.push_back(row);
    }
    outcome.rows += rows_on_page;
    outcome.read_fault = tb::page_read_fault();
    if (!rows.empty() && !page(rows)) break;
    if (result != tb::kPageFull) break;
  }
  return outcome;
}

std::vector<std::string> nearest_words(std::string_view list, std::string_view word, int most) {
  struct Near {
    int distance;
    std::size_t entry;
    std::string word;
  };
  std::vector<Near> found;
  const int limit = most_edits(word.size());
  for (std::size_t at = 0; at + tb::kWordEntryBytes <= list.size(); at += tb::kWordEntryBytes) {
    std::string_view entry = list.substr(at, tb::kWordFieldBytes);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    const auto apart =
        static_cast<int>(entry.size() > word.size() ? entry.size() - word.size() : word.size() - entry.size());
    if (entry.empty() || apart > limit || entry == word) continue;
    const int distance = edit_distance(word, entry);
    if (distance <= limit) found.push_back({distance, at, std::string(entry)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < found.size() && static_cast<int>(i) < most; ++i) nearest.push_back(found[i].word);
  return nearest;
}

int run_find(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return run_find_reading(BaseReading::kDirect, arguments, out, err);
}

int run_find_reading(BaseReading reading, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, DirectFindReport* direct) {
  std::vector<std::string> positional;
  bool raw = false;
  for (const std::string& a : arguments) {
    if (a == "--raw") {
      raw = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2) {
    err << kToolName << ": find: needs NAME and QUERY\n" << kFindUsage << '\n';
    return kExitTrouble;
  }
  // The words after the name are one query: find NAME free software runs "free software".
  std::string query = positional[1];
  for (std::size_t i = 2; i < positional.size(); ++i) query += ' ' + positional[i];
  std::string word1;
  std::string word2;
  tb::QueryOperator op = tb::kOneWord;
  if (tb::parse_query(query_as_typed(query), word1, word2, op) == 0) {
    err << query_grammar_message(query) << '\n';
    return kExitTrouble;
  }

  OpenedBase base;
  FindSession session;  // closes the text base before the mapping goes
  if (!open_base(reading, positional[0], base, err)) return kExitTrouble;

  DirectFindReport report;
  FindOutcome outcome;
  if (reading == BaseReading::kDirect && find_direct(base.mapped, word1, word2, op, raw, out, report)) {
    outcome.words_found = true;
    outcome.rows = report.rows;
  } else {
    std::string printed;  // the rows of one page, written at once
    outcome = find_rows(word1, word2, op, [&](const std::vector<FoundRow>& rows) {
      printed.clear();
      for (const FoundRow& row : rows) {
        append_printed_row(printed, row.row, raw);
        printed += '\n';
      }
      out.write(printed.data(), static_cast<std::streamsize>(printed.size()));
      return out.good();
    });
  }
  if (direct != nullptr) *direct = report;
  if (!outcome.words_found) {
    const std::vector<std::string> missing =
        tb::words_to_name_absent(word1, word2, op, tb::lookup_word(word1), tb::lookup_word(word2));
    const std::string_view list = list_bytes(reading, base);
    for (const std::string& word : missing) err << absent_word_message(word, base.names.list_name, list) << '\n';
    return kExitNothing;
  }
  // A file that shrank while it was read gave zeros for what it lost: the rows are not its.
  const std::vector<std::string> changed = base.mapped.changed_files();
  for (const std::string& file : changed) err << tool_message(file, "", "changed while it was read") << '\n';
  if (!changed.empty()) return kExitTrouble;
  if (outcome.read_fault) {
    err << damaged_chain_message(base.names.index_name) << '\n';
  }
  if (outcome.rows == 0) {
    err << no_rows_message(word1, word2, op) << '\n';
    return kExitNothing;
  }
  return kExitSuccess;
}

}  // namespace quaridex::tools
