#include "tools/commands/keywords.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/cli/subcommands.hpp"
#include "tools/commands/ignore_option.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/made.hpp"
#include "tools/output/table.hpp"
#include "tools/stats/measures.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr std::size_t kDefaultTop = 20;
constexpr int kCountWidth = 7;   // the narrowest count column
constexpr int kScoreWidth = 10;  // G2 and log ratio, and the p-value
// The frequencies per million: 1,000,000.00 at most, as wide as their headings.
constexpr std::string_view kPerMillionHeading = "per-million";
constexpr std::string_view kReferencePerMillionHeading = "ref-per-million";
constexpr int kPerMillionWidth = static_cast<int>(kPerMillionHeading.size());
constexpr int kReferencePerMillionWidth = static_cast<int>(kReferencePerMillionHeading.size());
// A p-value below this is shown as "<1e-300": just beyond it a double's erfc runs into the
// subnormal numbers, which hold fewer digits, and past a G2 of about 1,490 into 0, so the
// plain column gives a round bound rather than a value it does not hold.
constexpr double kSmallestShownP = 1e-300;

// One word's counts on both sides. They start at 0, so a word found on one side alone still gets a
// full pair.
struct Frequencies {
  std::int64_t count = 0;
  std::int64_t reference_count = 0;
};

double per_million(std::int64_t f, std::int64_t n) {
  return n > 0 ? static_cast<double>(f) / static_cast<double>(n) * 1e6 : 0.0;
}

}  // namespace

std::int64_t occurrence_total(const std::vector<WordCount>& words) {
  std::int64_t total = 0;
  for (const WordCount& w : words) total += w.count;
  return total;
}

std::vector<Keyword> rank_keywords(const std::vector<WordCount>& words, const std::vector<WordCount>& reference,
                                   const KeywordOptions& options) {
  const std::int64_t n1 = occurrence_total(words);
  const std::int64_t n2 = occurrence_total(reference);
  std::unordered_map<std::string_view, Frequencies> by_word;
  by_word.reserve(words.size() + reference.size());
  for (const WordCount& w : words) by_word[w.word].count += w.count;
  for (const WordCount& w : reference) by_word[w.word].reference_count += w.count;
  std::vector<Keyword> ranked;
  for (const auto& [word, f] : by_word) {
    if (f.count + f.reference_count < options.min_total) continue;
    const Table table{static_cast<double>(f.count), static_cast<double>(f.reference_count),
                      static_cast<double>(n1 - f.count), static_cast<double>(n2 - f.reference_count)};
    const double g2 = log_likelihood(table);
    // A word with the same share of both sides has a G2 of 0 and belongs to neither list.
    if (options.less ? !(g2 < 0) : !(g2 > 0)) continue;
    const double p = chi_square_p(g2);
    if (!(p <= options.most_p)) continue;
    if (!options.ignored.empty() && options.ignored.count(std::string(word)) != 0) continue;
    ranked.push_back({std::string(word), f.count, f.reference_count, g2, log_ratio(f.count, n1, f.reference_count, n2),
                      p, per_million(f.count, n1), per_million(f.reference_count, n2)});
  }
  const bool less = options.less;
  const auto before = [less](const Keyword& x, const Keyword& y) {
    if (x.g2 != y.g2) return less ? x.g2 < y.g2 : x.g2 > y.g2;
    if (x.log_ratio != y.log_ratio) return less ? x.log_ratio < y.log_ratio : x.log_ratio > y.log_ratio;
    return x.word < y.word;
  };
  if (options.top != 0 && ranked.size() > options.top) {
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(options.top), ranked.end(), before);
    ranked.resize(options.top);
  } else {
    std::sort(ranked.begin(), ranked.end(), before);
  }
  return ranked;
}

namespace {

struct KeywordsRequest {
  std::string name;
  std::string reference;
  KeywordOptions options;
  std::string p_text;  // --p as given, for the message of an empty list
  TableForm form = TableForm::kPlain;
  const Arguments* given = nullptr;  // the command line, for the summary's settings
};

// A p-value cut-off: a decimal number above 0 and at most 1, as 0.05, 0.001 or 1e-6.
bool read_probability(const std::string& text, double& p) {
  double read = 0;
  const char* end = text.data() + text.size();
  const auto [at, fault] = std::from_chars(text.data(), end, read, std::chars_format::general);
  if (fault != std::errc() || at != end || !(read > 0 && read <= 1)) return false;
  p = read;
  return true;
}

// One side's words, summed over a set's volumes; false with the message written.
bool read_side(const QueryTarget& target, std::vector<WordCount>& words, std::ostream& err) {
  std::vector<std::string> warnings;
  std::string error;
  const bool read = list_word_counts(target, "*", words, warnings, error, default_jobs());
  // Warnings are written whether or not the read succeeded, ahead of the error.
  for (const std::string& warning : warnings) err << warning << '\n';
  if (!read) err << error << '\n';
  return read;
}

// The columns a name takes on a terminal: each UTF-8 character one, as escape_name leaves them.
int columns_of(std::string_view text) {
  // Counts the bytes that do not continue a character: of C3 A9, C3 counts and A9 does not, giving
  // one column.
  return static_cast<int>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The table's columns, the same in every form: the plain form names each side by its name as
// typed and its occurrences, and every count column is as wide as its heading, so that the
// numbers stand under it. `side1` and `side2` hold those headings while the columns are used.
std::vector<Column> keyword_columns(const KeywordsRequest& request, std::int64_t n1, std::int64_t n2,
                                    std::string& side1, std::string& side2) {
  side1 = escape_name(request.name) + " (" + std::to_string(n1) + ")";
  side2 = escape_name(request.reference) + " (" + std::to_string(n2) + ")";
  return {{"word", "word", tb::kWordFieldBytes, -1, true},
          {"count", side1, std::max(kCountWidth, columns_of(side1))},
          {"reference_count", side2, std::max(kCountWidth, columns_of(side2))},
          {"g2", "G2", kScoreWidth, 2},
          {"log_ratio", "log-ratio", kScoreWidth, 2},
          {"p", "p", kScoreWidth},
          {"per_million", kPerMillionHeading, kPerMillionWidth, 2},
          {"reference_per_million", kReferencePerMillionHeading, kReferencePerMillionWidth, 2}};
}

// The rows in the form asked for, then in the data forms the summary with how they were made
// (on standard error in TSV and CSV, onto `summary_line`).
std::string keyword_rows(const KeywordsRequest& request, const std::vector<Keyword>& ranked, std::int64_t n1,
                         std::int64_t n2, const QueryTarget& target, const QueryTarget& reference,
                         std::string& summary_line) {
  std::string side1, side2;
  const std::vector<Column> columns = keyword_columns(request, n1, n2, side1, side2);
  const bool plain = request.form == TableForm::kPlain;
  std::string printed;
  append_table_header(printed, request.form, columns);
  for (const Keyword& k : ranked) {
    // The plain p-value, to 3 digits, gives a bound where a double no longer holds the value;
    // the data forms give the double itself.
    char p[32];
    if (k.p < kSmallestShownP) {
      std::snprintf(p, sizeof p, "<1e-300");
    } else {
      std::snprintf(p, sizeof p, "%.3g", k.p);
    }
    const Cell cells[] = {Cell::base_text(k.word),
                          Cell::whole_number(k.count),
                          Cell::whole_number(k.reference_count),
                          Cell::real_number(k.g2),
                          Cell::real_number(k.log_ratio),
                          plain ? Cell::utf8_text(p) : Cell::real_number(k.p),
                          Cell::real_number(k.per_million),
                          Cell::real_number(k.reference_per_million)};
    append_table_row(printed, request.form, columns, cells);
  }
  if (plain) return printed;
  const Arguments& given = *request.given;
  TableSummary summary;
  summary.totals = {{"total", Cell::whole_number(static_cast<std::int64_t>(ranked.size()))},
                    {"tokens", Cell::whole_number(n1)},
                    {"reference_tokens", Cell::whole_number(n2)}};
  // The sides by their names on the command line: with --texts, the set the texts are of.
  add_made_target(summary, given.positional[0], target);
  add_made_target(summary, given.positional.size() == 2 ? given.positional[1] : given.positional[0], reference,
                  "reference_");
  add_made_selection(summary, given);
  if (const std::string* list = given.value("--reference-texts")) {
    summary.made.emplace_back("reference_texts", summary.held_text(*list));
  }
  summary.made.emplace_back("less", Cell::truth(request.options.less));
  summary.made.emplace_back("min", Cell::whole_number(request.options.min_total));
  summary.made.emplace_back("top", Cell::whole_number(static_cast<std::int64_t>(request.options.top)));
  summary.made.emplace_back("p", request.p_text.empty() ? Cell::none() : Cell::real_number(request.options.most_p));
  add_made_ignore(summary, given);
  append_table_summary(printed, summary_line, request.form, summary);
  return printed;
}

int keywords_of_targets(const KeywordsRequest& request, const std::vector<WordCount>& words, const QueryTarget& target,
                        const QueryTarget& reference, std::ostream& out, std::ostream& err) {
  std::vector<WordCount> reference_words;
  if (!read_side(reference, reference_words, err)) return kExitTrouble;
  const std::vector<Keyword> ranked = rank_keywords(words, reference_words, request.options);
  const std::int64_t n1 = occurrence_total(words);
  const std::int64_t n2 = occurrence_total(reference_words);
  if (ranked.empty()) {
    std::string limit;
    if (request.options.min_total > 1) limit += " --min " + std::to_string(request.options.min_total);
    if (!request.p_text.empty()) limit += " --p " + escape_name(request.p_text);
    if (!limit.empty()) limit = " with" + limit;
    err << tool_message(request.name, "",
                        "no word" + limit + " is relatively " + (request.options.less ? "less" : "more") +
                            " frequent in it than in " + escape_name(request.reference))
        << '\n';
    return kExitNothing;
  }
  std::string summary_line;
  out << keyword_rows(request, ranked, n1, n2, target, reference, summary_line);
  err << summary_line;
  return kExitSuccess;
}

}  // namespace

int run_keywords_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("keywords");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  KeywordsRequest request;
  request.given = &given;
  if (std::string error;
      !table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), request.form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  request.options.less = given.has("--less");
  request.options.top = kDefaultTop;
  std::size_t min_total = 1;
  for (const auto& [option, value] :
       {std::pair<std::string_view, std::size_t*>{"--top", &request.options.top}, {"--min", &min_total}}) {
    const std::string* text = given.value(option);
    if (text != nullptr && !read_count(*text, *value)) {
      usage_error(command, needs_message(option_named(command, option)), err);
      return kExitTrouble;
    }
  }
  request.options.min_total = static_cast<std::int64_t>(min_total);
  if (const std::string* p = given.value("--p")) {
    if (!read_probability(*p, request.options.most_p)) {
      usage_error(command, needs_message(option_named(command, "--p")), err);
      return kExitTrouble;
    }
    request.p_text = *p;
  }
  if (!read_ignore_option(given, request.options.ignored, "", "", err)) return kExitTrouble;
  // Texts of one set against the rest of it, or against the texts named to compare them with.
  TextSelection texts, reference_texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  if (const std::string* list = given.value("--reference-texts")) {
    std::string error;
    if (texts.all() || !parse_text_selection(*list, reference_texts, error)) {
      usage_error(command,
                  texts.all() ? "--reference-texts goes with --texts"
                              : needs_message(option_named(command, "--reference-texts")),
                  err);
      return kExitTrouble;
    }
  }
  if (!texts.all()) {
    if (given.positional.size() != 1) {
      usage_error(command, "needs NAME alone with --texts: the texts are compared within it", err);
      return kExitTrouble;
    }
    request.name = given.positional[0] + " --texts " + *given.value("--texts");
    request.reference =
        given.positional[0] +
        (reference_texts.all() ? " (the other texts)" : " --reference-texts " + *given.value("--reference-texts"));
    return read_target(given.positional[0], out, err, [&](const QueryTarget& whole, std::ostream& o, std::ostream& e) {
      QueryTarget selected = whole, reference = whole;
      std::string error;
      if (!select_texts(selected, texts, given.positional[0], error) ||
          (!reference_texts.all() && !select_texts(reference, reference_texts, given.positional[0], error))) {
        e << error << '\n';
        return kExitTrouble;
      }
      if (reference_texts.all()) {
        // The rest of the set: every volume that is not of a selected text.
        std::vector<Volume> rest;
        for (const Volume& v : whole.volumes) {
          bool chosen = false;
          for (const Volume& s : selected.volumes) chosen = chosen || s.name == v.name;
          if (!chosen) rest.push_back(v);
        }
        reference.volumes = std::move(rest);
        if (reference.volumes.empty()) {
          e << tool_message(given.positional[0], "", "--texts: every text is selected, none is left to compare with")
            << '\n';
          return kExitTrouble;
        }
      }
      std::vector<WordCount> words;
      if (!read_side(selected, words, e)) return kExitTrouble;
      return keywords_of_targets(request, words, selected, reference, o, e);
    });
  }
  if (given.positional.size() != 2) {
    usage_error(command, "needs NAME and REFERENCE", err);
    return kExitTrouble;
  }
  request.name = given.positional[0];
  request.reference = given.positional[1];
  // Each side is held still under its own lock while it is read: the reference inside NAME's.
  return read_target(request.name, out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    std::vector<WordCount> words;
    if (!read_side(target, words, e)) return kExitTrouble;
    return read_target(request.reference, o, e, [&](const QueryTarget& reference, std::ostream& ro, std::ostream& re) {
      return keywords_of_targets(request, words, target, reference, ro, re);
    });
  });
}

}  // namespace quaridex::tools
