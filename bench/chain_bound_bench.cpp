// A damaged base whose chain never ends: LIFE's records link 1 -> 2 -> 1, and the index is
// padded (sparsely) to 1 GB, so that it seems to hold 71 million records. The whole listing
// of LIFE, page after page until the list ends, is bounded by the most records a sound base
// holds (99,999 steps), not by the file's length. Each case counts its rows and its read
// system calls.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/base_writer.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_file.hpp"

namespace {

namespace tb = quaridex::textbase;
namespace bw = quaridex::testing;

constexpr std::uintmax_t kPaddedIndexBytes = std::uintmax_t{1} << 30;

struct LoopingBase {
  std::filesystem::path folder;
  ~LoopingBase() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The looping base, open for the whole run, and the pager of its listing.
struct LoopingReader {
  tb::TextBase base;
  tb::ResultPager pager;
};
LoopingReader reader;

LoopingBase& looping_base() {
  static LoopingBase base = [] {
    LoopingBase b;
    b.folder = std::filesystem::temp_directory_path() / ("quaridex-chain-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(b.folder);
    write(b.folder / "LOOP.TXT", bw::text_file({"LIFE on line one", "LIFE on line two"}));
    write(b.folder / "LOOP.LST", bw::word_entry("LIFE", 1));
    write(b.folder / "LOOP.IDX", bw::index_file({{1, 1, 2}, {2, 1, 1}}));
    std::filesystem::resize_file(b.folder / "LOOP.IDX", kPaddedIndexBytes);
    if (tb::open_text_base_named(reader.base, (b.folder / "LOOP").string()) == 0) {
      std::fprintf(stderr, "cannot open the looping base in %s\n", b.folder.c_str());
      std::exit(2);
    }
    return b;
  }();
  return base;
}

void BM_WholeListingOfALoopingChain(benchmark::State& state) {
  looping_base();
  LoopingReader& looping = reader;
  const std::int64_t reads_before = tb::text_mode_read_calls();
  std::int64_t rows = 0;
  for (auto _ : state) {
    std::string word1 = "LIFE";
    std::string word2;
    tb::QueryOperator op = tb::kOneWord;
    int rows_before = 0;
    for (;;) {
      int rows_on_page = 0;
      const int result =
          tb::build_result_page(looping.base, looping.pager, word1, word2, op, rows_before, rows_on_page);
      rows_before += rows_on_page;
      if (result != tb::kPageFull) break;
    }
    rows += rows_before;
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
  state.counters["records in the file"] = static_cast<double>(tb::index_record_count(looping.base));
  state.counters["reads"] = benchmark::Counter(static_cast<double>(tb::text_mode_read_calls() - reads_before),
                                               benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeListingOfALoopingChain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
