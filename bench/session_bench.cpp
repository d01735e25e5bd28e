// Sessions of typical keystrokes run through the whole program (run_program: start-up, the
// query loop, the result list, the context window, the prompt and the viewer) on the memory
// console with a scripted keyboard, on a maximal base (close to 99,999 occurrences of a
// seeded natural text). Each case reports the time per key: the whole session's time over
// the keys typed, every screen of it painted into the cells.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browse/context.hpp"
#include "control/run_program.hpp"
#include "control/start_up.hpp"
#include "input/keys.hpp"
#include "input/line_editor.hpp"
#include "platform/memory_console.hpp"
#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "platform/scripted_keyboard.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "text_generator.hpp"
#include "textbase/text_file.hpp"
#include "tools/make/base_builder.hpp"

namespace {

namespace platform = quaridex::platform;
namespace tools = quaridex::tools;

const std::string& maximal_base_text_name() {
  static const std::string name = [] {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quaridex-session-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "MAXIMAL").string();
    tools::BaseFiles files;
    std::string error;
    const std::string text = quaridex::bench::generate_text();
    if (!tools::make_base_files(tools::split_into_lines(tools::source_to_cp437(text)), {}, "generated", files, error) ||
        !tools::write_base_files(base, files, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(maximal_base_text_name()).parent_path()); });
    return base + ".TXT";
  }();
  return name;
}

// The same text as a set of three volumes, a third of its lines each, beside the base: what
// a session costs when its rows, context and viewer run through several volumes.
const std::string& maximal_set_name() {
  static const std::string name = [] {
    const std::filesystem::path folder = std::filesystem::path(maximal_base_text_name()).parent_path();
    const std::vector<std::string> lines =
        tools::split_into_lines(tools::source_to_cp437(quaridex::bench::generate_text()));
    constexpr std::size_t kVolumes = 3;
    std::string listing;
    std::size_t first = 0;
    for (std::size_t v = 1; v <= kVolumes; ++v) {
      const std::size_t end = lines.size() * v / kVolumes;
      const std::vector<std::string> part(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                          lines.begin() + static_cast<std::ptrdiff_t>(end));
      tools::BaseFiles files;
      std::string error;
      const std::string volume = "MAXSET" + std::to_string(v);
      if (!tools::make_base_files(part, {}, "generated", files, error) ||
          !tools::write_base_files((folder / volume).string(), files, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(2);
      }
      listing += volume + " " + std::to_string(first + 1) + "\n";
      first = end;
    }
    std::FILE* out = std::fopen((folder / "MAXSET.volumes").string().c_str(), "wb");
    if (out == nullptr || std::fwrite(listing.data(), 1, listing.size(), out) != listing.size() ||
        std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write the set's listing\n");
      std::exit(2);
    }
    return (folder / "MAXSET").string();
  }();
  return name;
}

void reset_modules() {
  quaridex::screen::reset_video_state();
  quaridex::screen::reset_window_state();
  quaridex::input::reset_key_state();
  quaridex::input::reset_editor_state();
  quaridex::browse::reset_context_state();
  quaridex::control::reset_control_state();
}

// A script of keys, written as the user types them.
class Script {
 public:
  Script& line(std::string_view text) { return keys(text).key('\r'); }
  Script& keys(std::string_view text) {
    for (char c : text) key(c);
    return *this;
  }
  Script& key(char c) {
    keys_.push_back(platform::ordinary_key(static_cast<std::uint8_t>(c)));
    return *this;
  }
  Script& up(int times = 1) { return extended(platform::kScanUp, times); }
  Script& down(int times = 1) { return extended(platform::kScanDown, times); }
  const std::vector<platform::KeyStroke>& strokes() const { return keys_; }

 private:
  Script& extended(std::uint8_t scan, int times) {
    for (int i = 0; i < times; ++i) keys_.push_back(platform::extended_key(scan));
    return *this;
  }
  std::vector<platform::KeyStroke> keys_;
};

void run_session(benchmark::State& state, const Script& script, std::string text_name = maximal_base_text_name()) {
  std::string program = "quaridex";
  char* argv[] = {program.data(), text_name.data(), nullptr};
  platform::MemoryConsole console;
  platform::install_console(&console);
  const std::int64_t reads_before = quaridex::textbase::text_mode_read_calls();
  for (auto _ : state) {
    platform::ScriptedKeyboard keyboard(script.strokes());
    platform::install_keyboard(&keyboard);
    reset_modules();
    const int status = quaridex::control::run_program(2, argv);
    if (status != 0 || keyboard.keys_left() != 0) state.SkipWithError("the session did not end as scripted");
    benchmark::DoNotOptimize(console.video_memory().data());
  }
  platform::install_keyboard(nullptr);
  platform::install_console(nullptr);
  const auto keys = static_cast<double>(script.strokes().size());
  state.counters["keys"] = keys;
  // Seconds per key, shown by the library in its own unit.
  state.counters["per_key"] =
      benchmark::Counter(keys, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reads_per_key"] =
      benchmark::Counter(static_cast<double>(quaridex::textbase::text_mode_read_calls() - reads_before) / keys,
                         benchmark::Counter::kAvgIterations);
}

// A typical session: a frequent word, paging, a context, viewing with scrolling both ways,
// back to the list, a restart, an AND query and its context, help, and quitting.
Script typical_session() {
  Script s;
  s.line("the").key('M').key('M').down(3).key('\r');
  s.key('V').down(14).up(14).key('\r').key('S');
  s.key('R').down(2).key('Q');
  s.line("the & and").key('M').down().key('\r').key('V').down(3).key('R').key('E');
  s.line("h").key(' ');
  s.line("kavelo | velo").key('\r').key('E');
  s.line("q");
  return s;
}

void BM_TypicalSession(benchmark::State& state) { run_session(state, typical_session()); }

// The same session over the text kept as a set of three volumes.
void BM_TypicalSessionOverASet(benchmark::State& state) { run_session(state, typical_session(), maximal_set_name()); }

// Paging over the set: the pages run on from one volume into the next.
void BM_PagingOverASet(benchmark::State& state) {
  Script s;
  s.line("the");
  for (int i = 0; i < 100; ++i) s.key('M');
  s.key('Q').line("q");
  run_session(state, s, maximal_set_name());
}

// Paging through the list of the most frequent word, M after M.
void BM_Paging(benchmark::State& state) {
  Script s;
  s.line("the");
  for (int i = 0; i < 100; ++i) s.key('M');
  s.key('Q').line("q");
  run_session(state, s);
}

// The highlight bar walking a page.
void BM_BarMoves(benchmark::State& state) {
  Script s;
  s.line("the").down(100).up(100).key('Q').line("q");
  run_session(state, s);
}

// A context opened and left again, row after row.
void BM_ContextAndSelect(benchmark::State& state) {
  Script s;
  s.line("the");
  for (int i = 0; i < 50; ++i) s.key('\r').key('S').down();
  s.key('Q').line("q");
  run_session(state, s);
}

// The viewer scrolling line by line, each step past the window's edge.
void BM_ViewerScrolling(benchmark::State& state) {
  Script s;
  s.line("the").key('\r').key('V').down(200).up(200).key('\r').key('E').line("q");
  run_session(state, s);
}

// Merged queries typed one after another, each to its first page.
void BM_MergedQueries(benchmark::State& state) {
  Script s;
  for (const char* q : {"the & and", "the ! and", "the | and", "of & to"}) s.line(q).key('Q');
  s.line("q");
  run_session(state, s);
}

BENCHMARK(BM_TypicalSession)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarMoves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContextAndSelect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerScrolling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergedQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypicalSessionOverASet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PagingOverASet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
