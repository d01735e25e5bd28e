// The search on a maximal base (close to 99,999 occurrences of a seeded natural text):
// lookup_word, the first page and the whole listing of one-word, AND, OR and NOT queries,
// and the building of the base. Each case counts the read system calls it makes.
//
// textbase_bench --write-text FILE [OCCURRENCES] writes the generated text and ends
// (bench/compare.sh): the maximal base's text, or one of OCCURRENCES words (822552 for the
// whole text of concordance_bench's set of volumes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/memory_console.hpp"
#include "platform/platform.hpp"
#include "text_generator.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_file.hpp"
#include "textbase/word_lookup.hpp"
#include "tools/make/base_builder.hpp"

namespace {

namespace tb = quaridex::textbase;
namespace tools = quaridex::tools;

// The base stays open from first use until main closes it, and one pager serves the page and
// listing cases alike. The generated text is kept beside them because BM_Build makes its base from
// it again. No destructor removes the folder: main does that at the end.
struct BenchBase {
  std::filesystem::path folder;
  std::string name;
  std::string text;
  tb::TextBase base;
  tb::ResultPager pager;
};

// The static local runs the lambda once, on the first call, so whichever case comes first pays for
// generating, writing and opening the base, and later calls get the same object. The process id in
// the folder's name keeps simultaneous runs apart.
BenchBase& bench_base() {
  static BenchBase base = [] {
    BenchBase b;
    b.folder = std::filesystem::temp_directory_path() / ("quaridex-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(b.folder);
    b.name = (b.folder / "MAXIMAL").string();
    b.text = quaridex::bench::generate_text();
    tools::BaseFiles files;
    std::string error;
    // The order matters: the first call fills the files that the second writes, and the base can
    // be opened only once they are on disk.
    if (!tools::make_base_files(tools::split_into_lines(tools::source_to_cp437(b.text)), {}, "generated", files,
                                error) ||
        !tools::write_base_files(b.name, files, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
    if (tb::open_text_base_named(b.base, b.name) == 0) {
      std::fprintf(stderr, "cannot open %s\n", b.name.c_str());
      std::exit(2);
    }
    return b;
  }();
  return base;
}

// The caller takes reads_before after bench_base() returns, so the reads of setting up stay out of
// the count. The library divides the difference by the iterations: 300 reads over 100 iterations
// show as 3.
void count_reads(benchmark::State& state, std::int64_t reads_before) {
  state.counters["reads"] = benchmark::Counter(static_cast<double>(tb::text_mode_read_calls() - reads_before),
                                               benchmark::Counter::kAvgIterations);
}

struct BenchQuery {
  const char* label;
  const char* line;
};
// THE and AND are ranks 1 and 3 of the generator's vocabulary. KAVELO is rank 500, whose base-20
// digits, lowest first, are 0, 5, 1 (ka, ve, lo); VELO is rank 25, digits 5, 1. With weights of
// 1/rank, KAVELO is expected about 18 times in the text, THE about 9,200.
constexpr BenchQuery kQueries[] = {
    {"one word", "THE"}, {"AND", "THE & AND"}, {"OR", "THE | AND"}, {"NOT", "THE ! AND"}, {"rare AND", "KAVELO & VELO"},
};

void BM_LookupWord(benchmark::State& state, const char* word) {
  BenchBase& b = bench_base();
  const std::int64_t before = tb::text_mode_read_calls();
  for (auto _ : state) benchmark::DoNotOptimize(tb::lookup_word(b.base, word));
  count_reads(state, before);
}

// Zero rows before asks for the list's start in every iteration. Parsing the query is part of the
// time measured.
void BM_FirstPage(benchmark::State& state, BenchQuery query) {
  BenchBase& b = bench_base();
  const std::int64_t before = tb::text_mode_read_calls();
  int rows = 0;
  for (auto _ : state) {
    std::string word1, word2;
    tb::QueryOperator op = tb::kOneWord;
    tb::parse_query(query.line, word1, word2, op);
    benchmark::DoNotOptimize(tb::build_result_page(b.base, b.pager, word1, word2, op, 0, rows));
  }
  count_reads(state, before);
  state.counters["rows"] = rows;
}

// Each page is asked for with the number of rows already listed: if pages held 20 rows, the calls
// would pass 0, 20, 40.
void BM_WholeListing(benchmark::State& state, BenchQuery query) {
  BenchBase& b = bench_base();
  const std::int64_t before = tb::text_mode_read_calls();
  int total = 0;
  for (auto _ : state) {
    std::string word1, word2;
    tb::QueryOperator op = tb::kOneWord;
    tb::parse_query(query.line, word1, word2, op);
    // Reset in each iteration, so the counter shows one listing's rows, not a sum over iterations.
    total = 0;
    for (;;) {
      int rows = 0;
      const int result = tb::build_result_page(b.base, b.pager, word1, word2, op, total, rows);
      if (result == tb::kWordAbsent) break;
      total += rows;
      // Only a full page can have another after it; any other result ends the listing.
      if (result != tb::kPageFull) break;
    }
  }
  count_reads(state, before);
  state.counters["rows"] = total;
}

void BM_Build(benchmark::State& state) {
  const BenchBase& base = bench_base();
  // A name of its own, in the same folder, keeps the rebuilding off the files of the open base,
  // and main's removal of the folder takes these files too.
  const std::string name = (base.folder / "REBUILT").string();
  for (auto _ : state) {
    tools::BaseFiles files;
    std::string error;
    if (!tools::build_base_files(base.text, {}, "generated", files, error) ||
        !tools::write_base_files(name, files, error)) {
      // After SkipWithError the library expects the loop to be left, hence the break.
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(base.text.size()));
}

void register_cases() {
  // ZZZZ times a lookup that finds nothing: the generator's only z is in the syllable "zor", so no
  // word has two in a row.
  for (const char* word : {"THE", "AND", "KAVELO", "ZZZZ"}) {
    benchmark::RegisterBenchmark((std::string("lookup_word/") + word).c_str(), BM_LookupWord, word);
  }
  for (const BenchQuery& q : kQueries) {
    benchmark::RegisterBenchmark((std::string("first_page/") + q.label).c_str(), BM_FirstPage, q);
  }
  for (const BenchQuery& q : kQueries) {
    benchmark::RegisterBenchmark((std::string("whole_listing/") + q.label).c_str(), BM_WholeListing, q)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("build/maximal", BM_Build)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-text") == 0) {
    int occurrences = quaridex::bench::kMaximalOccurrences;
    if (argc == 4) {
      char* end = nullptr;
      const long given = std::strtol(argv[3], &end, 10);
      // Refuses an argument without digits, one with anything after them ("12x"), and one out of
      // range. A number too large for long comes back as LONG_MAX and fails the upper limit, which
      // also keeps the cast to int exact.
      if (end == argv[3] || *end != '\0' || given < 1 || given > 100000000) {
        std::fprintf(stderr, "textbase_bench: %s: not a number of occurrences (1 to 100000000)\n", argv[3]);
        return 2;
      }
      occurrences = static_cast<int>(given);
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << quaridex::bench::generate_text(occurrences);
    return out ? 0 : 2;
  }
  register_cases();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The base is closed before its folder is removed.
  tb::close_text_base(bench_base().base);
  std::error_code ignored;
  std::filesystem::remove_all(bench_base().folder, ignored);
  return 0;
}
