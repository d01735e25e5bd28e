#pragma once
// What the start-up and query loop tests share: a console that keeps a copy of the screen at
// every wait for a key, so that a case can look at each screen the user met on the way; small
// text bases made by the builder of quaridex-base; a working folder for the case, where
// namecont and relative names are looked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/exit_status.hpp"
#include "control/run_program.hpp"
#include "control/start_up.hpp"
#include "platform/memory_console.hpp"
#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "platform/scripted_keyboard.hpp"
#include "support/fixture.hpp"
#include "support/pictures.hpp"
#include "support/screen_picture.hpp"
#include "support/temp_dir.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::testing {

// A colour console that, every time the program is about to wait for the user, tells its
// owner, who keeps a copy of the screen.
class RecordingConsole final : public platform::Console {
 public:
  bool colour() const override { return true; }
  void bell() override { ++bells_; }
  void present() override { on_present_(); }
  int bells() const { return bells_; }
  void on_present(std::function<void()> f) { on_present_ = std::move(f); }

 private:
  int bells_ = 0;
  std::function<void()> on_present_ = [] {};
};

inline std::unique_ptr<platform::MemoryConsole> copy_of(const platform::Console& from) {
  auto copy = std::make_unique<platform::MemoryConsole>(true);
  std::ranges::copy(from.video_memory(), copy->video_memory().begin());
  copy->set_cursor(from.cursor_column(), from.cursor_row());
  copy->set_cursor_shape(from.cursor_shape().start_line, from.cursor_shape().end_line);
  return copy;
}

// The three files of a base made from `lines` by the builder of quaridex-base.
inline tools::BaseFiles base_files(const std::vector<std::string>& lines) {
  tools::BaseFiles files;
  std::string error;
  EXPECT_TRUE(tools::make_base_files(lines, {}, "test", files, error)) << error;
  return files;
}

// The small book most cases open: LIFE three times, FAMILY once near it, HEALTH once.
inline const std::vector<std::string> kBook{
    "In the beginning there was life",   // 1
    "and life was good for the family",  // 2
    "then came a long winter",           // 3
    "the winter passed",                 // 4
    "health returned with the spring",   // 5
    "a long life ends here",             // 6
};

// Writes a base made from `lines` under the three names (folders made as needed).
inline void write_book_in(const ScopedTempDir& dir, const std::string& text, const std::string& list,
                          const std::string& index, const std::vector<std::string>& lines = kBook) {
  const tools::BaseFiles files = base_files(lines);
  const std::pair<const std::string*, const std::string*> parts[] = {
      {&text, &files.text}, {&list, &files.list}, {&index, &files.index}};
  for (const auto& [name, bytes] : parts) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(*name)).parent_path());
    dir.write(*name, *bytes);
  }
}

// Changes into a folder for the life of the object.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(before_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path before_;
};

inline ScreenPicture picture(std::string_view text, std::string_view attributes, char fill = 'm') {
  return ScreenPicture{text, attributes, kLegend, fill};
}

class ControlTest : public QuaridexTest {
 protected:
  void SetUp() override {
    QuaridexTest::SetUp();
    platform::install_console(&screen_);
    screen_.on_present([this] {
      screens_[{added_ - static_cast<int>(keys_.keys_left()), stdin_added_ - static_cast<int>(keys_.stdin_left())}] =
          copy_of(screen_);
    });
  }
  // The keys the user gives, one after the other; each returns the place of its first key,
  // which names the screen that waited for it.
  int type(std::string_view text) {
    const int place = added_;
    keys_.add_text(text);
    added_ += static_cast<int>(text.size());
    return place;
  }
  int press(platform::KeyStroke key) {
    const int place = added_;
    keys_.add(key);
    ++added_;
    return place;
  }
  int press_extended(std::uint8_t scan) { return press(platform::extended_key(scan)); }
  // Makes standard input redirected with these bytes.
  void redirect(std::string_view bytes) {
    keys_.redirect_stdin(bytes);
    stdin_added_ = static_cast<int>(bytes.size());
  }

  // The screen as it stood when the program waited for the key at `place`, with no byte
  // of standard input read.
  const platform::Console& screen_at(int place) { return screen_when(place, 0); }
  // The same, after `stdin_bytes` bytes of redirected standard input.
  const platform::Console& screen_when(int place, int stdin_bytes) {
    const auto found = screens_.find({place, stdin_bytes});
    if (found == screens_.end()) {
      ADD_FAILURE() << "the program never waited for key " << place << " after " << stdin_bytes << " input bytes";
      return screen_;
    }
    return *found->second;
  }

  // Runs the program with these arguments until it ends; -100 when the keys ran out first.
  int run(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), "quaridex");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      return control::run_program(static_cast<int>(arguments.size()), argv.data());
    } catch (const platform::ScriptExhausted&) {
      return kRanOutOfKeys;
    }
  }
  static constexpr int kRanOutOfKeys = -100;

  // Writes the book's three files under these names in the case's folder.
  void write_book(const std::string& text, const std::string& list, const std::string& index,
                  const std::vector<std::string>& lines = kBook) {
    write_book_in(dir_, text, list, index, lines);
  }
  void write_book(const std::string& name) { write_book(name + ".TXT", name + ".LST", name + ".IDX"); }

  RecordingConsole screen_;
  std::map<std::pair<int, int>, std::unique_ptr<platform::MemoryConsole>> screens_;
  ScopedTempDir dir_;
  WorkingFolder here_{dir_.path()};
  int added_ = 0;
  int stdin_added_ = 0;
};

}  // namespace quaridex::testing
