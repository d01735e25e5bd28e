// The whole program on the memory console, driven by an arbitrary stream of keys: start-up,
// the query window, result lists, context, viewer, help and message boxes, over one sound
// text base and several damaged ones, named on the command line, in namecont or at the start
// screen. Nothing may crash or hang, and no cell or cursor may be written outside the 80x25
// screen (the console checks that itself in this build).
//
// An input is three header bytes and the keys:
//   byte 0  the base (modulo the number of bases)
//   byte 1  how it is named (modulo the number of ways, see kNamings); from 0x80 on, the
//           console is monochrome
//   byte 2  how many of the bytes after the header are redirected standard input (0: the
//           keyboard is standard input)
//   then    one keystroke per byte: 0xF0 to 0xFF an extended or control key of kSpecialKeys,
//           any other byte the key that types it.
// The session ends when the program ends or when the keys run out, at most kMostKeys.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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
#include "textbase/textbase_format.hpp"
#include "tools/make/base_builder.hpp"

namespace fs = std::filesystem;
namespace platform = quaridex::platform;
namespace tb = quaridex::textbase;

namespace {

constexpr std::size_t kHeaderBytes = 3;
constexpr std::size_t kMostKeys = 2000;

constexpr platform::KeyStroke kSpecialKeys[16] = {
    {0, platform::kScanUp},     {0, platform::kScanDown},     {0, platform::kScanLeft},      {0, platform::kScanRight},
    {0, platform::kScanIns},    {0, platform::kScanDel},      {0, platform::kScanHome},      {0, platform::kScanEnd},
    {0, platform::kScanPageUp}, {0, platform::kScanPageDown}, {0, platform::kScanF1},        {0, platform::kScanF10},
    {13, platform::kScanEnter}, {27, platform::kScanEsc},     {8, platform::kScanBackspace}, {26, 44},  // Ctrl-Z
};

// The sound base: LIFE on 25 lines (two pages), FAMILY, HEALTH and INSURANCE near and far.
std::vector<std::string> book() {
  std::vector<std::string> lines;
  for (int n = 1; n <= 60; ++n) {
    std::string line;
    if (n % 2 == 1 && n <= 49) line = "life goes on in line " + std::to_string(n);
    if (n % 7 == 0) line += " the family and its health";
    if (n % 11 == 0) line += " insurance of the house";
    if (n == 30) line = std::string(72, 'W');
    if (line.empty()) line = "nothing much on line " + std::to_string(n);
    lines.push_back(line);
  }
  return lines;
}

// Overwrites a fixed-width field with `value`, right-aligned as the builder writes numbers.
void put_field(std::string& bytes, std::size_t at, int width, std::string_view value) {
  const std::size_t w = static_cast<std::size_t>(width);
  if (at + w > bytes.size()) return;
  value = value.substr(0, w);
  bytes.replace(at, w, std::string(w - value.size(), ' ') + std::string(value));
}

// The field of record (1-based) `record` at a 1-based column of a 15-byte occurrence record.
std::size_t record_field(int record, int column) {
  return static_cast<std::size_t>((record - 1) * tb::kOccurrenceBytes + column - 1);
}

// Each base as its three files; the first is sound, the others each damaged in one way.
std::vector<std::pair<std::string, quaridex::tools::BaseFiles>> make_bases() {
  quaridex::tools::BaseFiles sound;
  std::string error;
  if (!quaridex::tools::make_base_files(book(), {}, "book", sound, error)) {
    std::fprintf(stderr, "program_fuzz: %s\n", error.c_str());
    std::abort();
  }
  std::vector<std::pair<std::string, quaridex::tools::BaseFiles>> bases;
  auto damaged = [&](const char* name, auto damage) {
    quaridex::tools::BaseFiles files = sound;
    damage(files);
    bases.emplace_back(name, files);
  };
  damaged("SOUND", [](quaridex::tools::BaseFiles&) {});
  damaged("CUTIDX", [](quaridex::tools::BaseFiles& f) { f.index.resize(f.index.size() / 2 + 7); });
  damaged("CUTLST", [](quaridex::tools::BaseFiles& f) { f.list.resize(f.list.size() - 9); });
  damaged("CUTTXT", [](quaridex::tools::BaseFiles& f) { f.text.resize(f.text.size() / 3 + 40); });
  damaged("HEADS", [](quaridex::tools::BaseFiles& f) {
    // Every chain head far past the index, or negative, or not a number.
    const char* heads[] = {"99999", "-4", "0", "1x", "    "};
    int k = 0;
    for (std::size_t at = tb::kWordFieldBytes + tb::kWordGapBytes; at + tb::kChainHeadBytes <= f.list.size();
         at += tb::kWordEntryBytes) {
      put_field(f.list, at, tb::kChainHeadBytes, heads[k++ % 5]);
    }
  });
  damaged("LOOPS", [](quaridex::tools::BaseFiles& f) {
    // Each record's next is itself or the record before: chains that loop or go back.
    const int records = static_cast<int>(f.index.size() / tb::kOccurrenceBytes);
    for (int r = 1; r <= records; ++r) {
      const std::string next = std::to_string(r % 2 == 0 ? r : std::max(r - 1, 1));
      put_field(f.index, record_field(r, tb::kNextRecordColumn), tb::kNextRecordWidth, next);
    }
  });
  damaged("LINES", [](quaridex::tools::BaseFiles& f) {
    // Line numbers past the text, 0 and garbage, and word numbers out of range.
    const char* lines[] = {"99999", "0", "61", "-1", "zz"};
    const int records = static_cast<int>(f.index.size() / tb::kOccurrenceBytes);
    for (int r = 1; r <= records; r += 2) {
      put_field(f.index, record_field(r, tb::kLineNumberColumn), tb::kLineNumberWidth, lines[r % 5]);
      put_field(f.index, record_field(r, tb::kWordNumberColumn), tb::kWordNumberWidth, "99");
    }
  });
  damaged("BYTES", [](quaridex::tools::BaseFiles& f) {
    // Control bytes in the text: Ctrl-Z, CR and LF inside slots, escape sequences, NUL.
    const char noise[] = {26, 13, 10, 27, '[', '2', 'J', 0, 7, 8, 9, 12, static_cast<char>(0xFF)};
    for (std::size_t at = 5, k = 0; at < f.text.size(); at += 37, ++k) f.text[at] = noise[k % sizeof noise];
    for (std::size_t at = 3; at < f.list.size(); at += 101) f.list[at] = 26;
    for (std::size_t at = 9; at < f.index.size(); at += 53) f.index[at] = 26;
  });
  damaged("EMPTY", [](quaridex::tools::BaseFiles& f) {
    f.text.clear();
    f.list.clear();
    f.index.clear();
  });
  damaged("NOSLOTS", [](quaridex::tools::BaseFiles& f) {
    // A plain text where the slots should be.
    std::string plain;
    for (const std::string& line : book()) plain += line + "\n";
    f.text = plain;
  });
  return bases;
}

std::string g_home;                // the folder the fuzzer was started in, its corpus relative to it
std::string g_root;                // the folder of the bases
std::vector<std::string> g_names;  // their base names, NAME for NAME.TXT, .LST and .IDX

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) std::abort();
}

void remove_root() {
  std::error_code ignored;
  fs::remove_all(g_root, ignored);
}

void set_up_once() {
  char pattern[] = "/tmp/quaridex-program-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) std::abort();
  g_root = pattern;
  g_home = fs::current_path().string();
  std::atexit(remove_root);
  for (const auto& [name, files] : make_bases()) {
    write(fs::path(g_root) / (name + ".TXT"), files.text);
    write(fs::path(g_root) / (name + ".LST"), files.list);
    write(fs::path(g_root) / (name + ".IDX"), files.index);
    // A folder whose namecont names the base, and a case-folded copy of its name.
    fs::create_directories(fs::path(g_root) / ("n-" + name));
    write(fs::path(g_root) / ("n-" + name) / "namecont", "../" + name + "\r\n");
    g_names.push_back(name);
  }
  // A base whose word list and index are missing: every way of naming it fails to open.
  write(fs::path(g_root) / "MISSING.TXT", "");
  fs::create_directories(fs::path(g_root) / "n-MISSING");
  write(fs::path(g_root) / "n-MISSING" / "namecont", "../MISSING\r\n");
  g_names.push_back("MISSING");
  fs::create_directories(fs::path(g_root) / "none");
}

void reset_modules() {
  quaridex::screen::reset_video_state();
  quaridex::screen::reset_window_state();
  quaridex::input::reset_key_state();
  quaridex::input::reset_editor_state();
  quaridex::browse::reset_context_state();
  quaridex::control::reset_control_state();
}

// How a session names its base: the folder it runs in, the arguments, and a line typed at
// the start screen before the fuzzed keys.
struct Naming {
  enum Where { kRoot, kNamecont, kNone } where;
  int arguments;    // 0 to 4: NAME.TXT, NAME.LST, NAME.IDX, then an extra one
  bool lower_case;  // the arguments in small letters, found by the any-case rule
  bool typed;       // the name typed at the start screen
};
constexpr Naming kNamings[] = {
    {Naming::kRoot, 1, false, false}, {Naming::kRoot, 2, false, false}, {Naming::kRoot, 3, false, false},
    {Naming::kRoot, 4, false, false}, {Naming::kRoot, 1, true, false},  {Naming::kNamecont, 0, false, false},
    {Naming::kNone, 0, false, true},  {Naming::kNone, 0, false, false}, {Naming::kRoot, 0, false, true},
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (set_up_once(), true);
  (void)ready;
  if (size < kHeaderBytes) return 0;
  const std::string& name = g_names[data[0] % g_names.size()];
  const Naming& naming = kNamings[data[1] % std::size(kNamings)];
  const std::size_t stdin_bytes = std::min<std::size_t>(data[2], size - kHeaderBytes);
  const std::string_view input(reinterpret_cast<const char*>(data) + kHeaderBytes, stdin_bytes);
  const std::uint8_t* keys = data + kHeaderBytes + stdin_bytes;
  const std::size_t key_count = std::min(size - kHeaderBytes - stdin_bytes, kMostKeys);

  platform::MemoryConsole console(data[1] < 0x80);
  platform::ScriptedKeyboard keyboard;
  if (naming.typed) keyboard.add_text(naming.where == Naming::kNone ? "../" + name + "\r" : name + "\r");
  for (std::size_t i = 0; i < key_count; ++i) {
    keyboard.add(keys[i] >= 0xF0 ? kSpecialKeys[keys[i] - 0xF0] : platform::ordinary_key(keys[i]));
  }
  if (stdin_bytes > 0) keyboard.redirect_stdin(input);
  platform::install_console(&console);
  platform::install_keyboard(&keyboard);
  reset_modules();

  const fs::path folder = naming.where == Naming::kRoot       ? fs::path(g_root)
                          : naming.where == Naming::kNamecont ? fs::path(g_root) / ("n-" + name)
                                                              : fs::path(g_root) / "none";
  if (::chdir(folder.c_str()) != 0) std::abort();
  const std::string base = naming.lower_case ? lower(name) : name;
  std::vector<std::string> arguments{"quaridex", base + ".TXT", base + ".LST", base + ".IDX", "EXTRA"};
  arguments.resize(static_cast<std::size_t>(naming.arguments) + 1);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  try {
    const int status = quaridex::control::run_program(static_cast<int>(arguments.size()), argv.data());
    if (status != 0) {
      std::fprintf(stderr, "program_fuzz: the session ended with status %d\n", status);
      std::abort();
    }
  } catch (const platform::ScriptExhausted&) {
    // The keys ran out while the program waited for one: the session is over.
  }
  reset_modules();
  platform::install_console(nullptr);
  platform::install_keyboard(nullptr);
  if (::chdir(g_home.c_str()) != 0) std::abort();
  return 0;
}
