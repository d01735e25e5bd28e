// What a row of a set costs to write once it is found: the running number and VOLUME:LINE
// before its excerpt, and a JSON row with its volume and source file, each a row at a time
// as the listing of a volume writes them. The whole command over a set is in
// concordance_bench's volumes/ cases.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tools/output/rows.hpp"
#include "tools/query/row_prefix.hpp"

namespace {

namespace tools = quaridex::tools;

// Rows numbered on through a large set: numbers of six and seven digits, lines of one to five.
void BM_VolumeRowPrefix(benchmark::State& state) {
  std::string out;
  std::int64_t id = 999000;
  std::int64_t line = 1;
  for (auto _ : state) {
    out.clear();
    for (int r = 0; r < 1000; ++r) {
      tools::append_volume_row_prefix(out, ++id, "X6047", line);
      line = line % 99999 + 37;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_VolumeRowPrefix);

// A JSON row of a set with its source, the names kept from row to row (as find lists a
// volume's rows) or made again for each (json_row alone).
void BM_JsonRow(benchmark::State& state) {
  const bool names_kept = state.range(0) != 0;
  tools::Volume volume;
  volume.label = "X6047";
  std::string laid = "    1     1the word of the line in its row";
  laid.resize(39, ' ');
  tools::QueryRow row;
  row.row = laid;
  tools::RowSource source;
  source.file = "/work/measure/data/x60.txt";
  source.place = {4512, 17};
  const std::string text = "the word of the line in its row and on to the end of the line";
  tools::JsonRowNames names;
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (int r = 0; r < 1000; ++r) {
      ++row.id;
      row.line = r + 1;
      row.set_line = 100000 + r;
      if (names_kept) {
        tools::append_json_row(out, names, row, &volume, text, &source, text);
      } else {
        out += tools::json_row(row, &volume, text, &source, text);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_JsonRow)->ArgName("names kept")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
