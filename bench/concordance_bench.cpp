// The concordance commands on a maximal base (close to 99,999 occurrences of a seeded
// natural text), each through its whole command path from the files to the printed rows,
// beside find's own whole listing of the same word: collocates of a frequent and of a rare
// word, a plot of two queries; phrases and patterns, KWIC rows (sorted too) and rows with
// their source's places; the statistics (collocates by each measure and span, keywords,
// clusters, dispersion). Then the same over a set of volumes made from a generated
// text of 822,552 occurrences (the size of a whole scripture that no one base can hold),
// on one thread and on all, and the building of that set.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "text_generator.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/clusters.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/make/volumes.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace {

namespace tools = quaridex::tools;

struct BenchBase {
  std::filesystem::path folder;
  std::string name;
};

BenchBase& maximal_base() {
  static BenchBase base = [] {
    BenchBase b;
    b.folder = std::filesystem::temp_directory_path() / ("quaridex-concordance-" + std::to_string(::getpid()));
    std::filesystem::create_directories(b.folder);
    b.name = (b.folder / "MAXIMAL").string();
    const std::string source = (b.folder / "maximal.txt").string();
    if (FILE* f = std::fopen(source.c_str(), "wb")) {
      const std::string text = quaridex::bench::generate_text();
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    std::ostringstream out, err;
    if (tools::run_build_command({source, b.name}, out, err) != 0) {
      std::fprintf(stderr, "%s", err.str().c_str());
      std::exit(2);
    }
    return b;
  }();
  return base;
}

constexpr int kWholeTextOccurrences = 822552;

struct BenchSet {
  std::string source;
  std::string name;
};

BenchSet& volume_set() {
  static BenchSet set = [] {
    BenchSet s;
    s.source = (maximal_base().folder / "whole.txt").string();
    s.name = (maximal_base().folder / "WHOLE").string();
    if (FILE* f = std::fopen(s.source.c_str(), "wb")) {
      const std::string text = quaridex::bench::generate_text(kWholeTextOccurrences);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    std::ostringstream out, err;
    if (tools::run_build_command({"--volumes", "-q", s.source, s.name}, out, err) != 0) {
      std::fprintf(stderr, "%s", err.str().c_str());
      std::exit(2);
    }
    return s;
  }();
  return set;
}

using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

void BM_Command(benchmark::State& state, Command command, std::vector<std::string> arguments, bool on_set) {
  arguments.insert(arguments.begin(), on_set ? volume_set().name : maximal_base().name);
  // A second base among the arguments (keywords' reference) is named by its role.
  for (std::string& a : arguments) {
    if (a == "@BASE") a = maximal_base().name;
    if (a == "@SET") a = volume_set().name;
  }
  std::size_t printed = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    benchmark::DoNotOptimize(command(arguments, out, err));
    printed = out.str().size();
  }
  state.counters["bytes out"] = static_cast<double>(printed);
}

void register_cases() {
  struct Case {
    const char* label;
    Command command;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"find/THE", tools::run_find_command, {"the"}},
      {"collocates/THE", tools::run_collocates_command, {"the"}},
      {"find/KAVELO", tools::run_find_command, {"kavelo"}},
      {"collocates/KAVELO", tools::run_collocates_command, {"kavelo"}},
      {"collocates/THE all", tools::run_collocates_command, {"the", "--top", "0"}},
      {"plot/THE and AND", tools::run_plot_command, {"the", "and", "--width", "70"}},
      // Phrases and patterns, beside find/THE: a phrase of the two most frequent words walks
      // both their chains; a prefix takes a range of the list, any other pattern a scan of it.
      {"find/\"OF THE\"", tools::run_find_command, {"\"of the\""}},
      {"find/\"THE OF AND\"", tools::run_find_command, {"\"the of and\""}},
      {"find/\"OF THE\" & AND", tools::run_find_command, {"\"of the\" & and"}},
      {"find/KA*", tools::run_find_command, {"ka*"}},
      {"find/*FICATION", tools::run_find_command, {"*fication"}},
      {"find/T*E", tools::run_find_command, {"t*e"}},
      {"collocates/KA*", tools::run_collocates_command, {"ka*"}},
      // The forms of rows: KWIC from the lines around each hit, sorted, and the source's place.
      {"find/THE --kwic", tools::run_find_command, {"the", "--kwic", "--width", "100"}},
      {"find/THE --kwic --sort 1R,2R", tools::run_find_command, {"the", "--kwic", "--width", "100", "--sort", "1R,2R"}},
      {"find/THE --source", tools::run_find_command, {"the", "--source"}},
      // The statistics, beside find/THE and find/KAVELO: each reads the index once.
      {"collocates/THE --measure logdice", tools::run_collocates_command, {"the", "--measure", "logdice"}},
      {"collocates/THE --span 5L,5R", tools::run_collocates_command, {"the", "--span", "5L,5R"}},
      {"collocates/KAVELO --span 5L,5R", tools::run_collocates_command, {"kavelo", "--span", "5L,5R"}},
      {"keywords/against the set", tools::run_keywords_command, {"@SET"}},
      {"clusters/3", tools::run_clusters_command, {"3"}},
      {"clusters/5", tools::run_clusters_command, {"5"}},
      {"clusters/3 THE --at 1L", tools::run_clusters_command, {"3", "the", "--at", "1L"}},
      {"words/--by-count", tools::run_words_command, {"--by-count"}},
      {"words/--by-count --dispersion", tools::run_words_command, {"--by-count", "--dispersion"}},
      {"plot/THE and AND --dispersion", tools::run_plot_command, {"the", "and", "--width", "70", "--dispersion"}},
  };
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(c.label, BM_Command, c.command, c.arguments, false)->Unit(benchmark::kMillisecond);
  }
  const Case set_cases[] = {
      {"volumes/find THE", tools::run_find_command, {"the"}},
      {"volumes/find THE --jobs 1", tools::run_find_command, {"the", "--jobs", "1"}},
      {"volumes/find THE --json", tools::run_find_command, {"the", "--json"}},
      {"volumes/find THE --count", tools::run_find_command, {"the", "--count"}},
      {"volumes/find THE --count --jobs 1", tools::run_find_command, {"the", "--count", "--jobs", "1"}},
      // A word in no volume, whose few calls a volume threads would only crowd.
      {"volumes/find ZZQQX", tools::run_find_command, {"zzqqx"}},
      {"volumes/find ZZQQX --jobs 1", tools::run_find_command, {"zzqqx", "--jobs", "1"}},
      {"volumes/find KAVELO", tools::run_find_command, {"kavelo"}},
      {"volumes/find THE & AND", tools::run_find_command, {"the & and"}},
      {"volumes/collocates THE", tools::run_collocates_command, {"the"}},
      {"volumes/collocates THE --jobs 1", tools::run_collocates_command, {"the", "--jobs", "1"}},
      {"volumes/collocates KAVELO", tools::run_collocates_command, {"kavelo"}},
      {"volumes/plot THE and AND", tools::run_plot_command, {"the", "and", "--width", "70"}},
      {"volumes/words --by-count", tools::run_words_command, {"--by-count"}},
      {"volumes/words --by-count --jobs 1", tools::run_words_command, {"--by-count", "--jobs", "1"}},
      {"volumes/find \"OF THE\"", tools::run_find_command, {"\"of the\""}},
      {"volumes/find KA*", tools::run_find_command, {"ka*"}},
      {"volumes/find *FICATION", tools::run_find_command, {"*fication"}},
      {"volumes/find THE --kwic --sort 1R",
       tools::run_find_command,
       {"the", "--kwic", "--width", "100", "--sort", "1R"}},
      {"volumes/find THE --source", tools::run_find_command, {"the", "--source"}},
      {"volumes/collocates THE --span 5L,5R", tools::run_collocates_command, {"the", "--span", "5L,5R"}},
      {"volumes/keywords against the base", tools::run_keywords_command, {"@BASE"}},
      {"volumes/clusters 3", tools::run_clusters_command, {"3"}},
      {"volumes/clusters 3 THE --at 1L", tools::run_clusters_command, {"3", "the", "--at", "1L"}},
      {"volumes/words --by-count --dispersion", tools::run_words_command, {"--by-count", "--dispersion"}},
      {"volumes/plot THE and AND --dispersion",
       tools::run_plot_command,
       {"the", "and", "--width", "70", "--dispersion"}},
  };
  for (const Case& c : set_cases) {
    benchmark::RegisterBenchmark(c.label, BM_Command, c.command, c.arguments, true)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("volumes/build", [](benchmark::State& state) {
    const BenchSet& set = volume_set();
    for (auto _ : state) {
      std::ostringstream out, err;
      if (tools::run_build_command({"--volumes", "-q", set.source, set.name}, out, err) != 0) {
        state.SkipWithError(err.str().c_str());
        break;
      }
    }
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  register_cases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(maximal_base().folder, ignored);
  return 0;
}
