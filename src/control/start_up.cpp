#include "control/start_up.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/platform.hpp"
#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/base_guard.hpp"
#include "textbase/base_names.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::control {

namespace {

// How long the opening waits for a build that holds the base before it counts as a failed
// open: long enough for a build of one base to rename its files.
constexpr int kBuildPatienceMs = 3000;

// A single base is the set's one volume.
struct ControlState {
  textbase::TextSet set;
  textbase::SetPager pager;
};
ControlState state;

}  // namespace

textbase::TextBase& program_base() { return state.set.volumes.front(); }

textbase::ResultPager& program_pager() { return state.pager.volume_pager; }

textbase::TextSet& program_text() { return state.set; }

textbase::SetPager& program_set_pager() { return state.pager; }

void reset_control_state() {
  textbase::close_text_set(state.set);
  state.set.volumes.front().names = TextBaseNames{};
  state.pager = textbase::SetPager{};
}

std::string set_listing_of(const std::string& name) { return textbase::volume_listing_of(name); }

bool read_namecont(std::string& line) {
  // A named pipe, a device or a folder in its place is no namecont: opening it must not wait.
  const int fd = textbase::open_regular_file(std::string(kNamecontFile));
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  line.clear();
  while (static_cast<int>(line.size()) < kNamecontCharacters) {
    const int c = std::fgetc(file);
    // A CR LF pair reads as one LF, and Ctrl-Z ends the file: either way the line ends.
    if (c == EOF || c == '\r' || c == '\n' || c == textbase::kCtrlZ) break;
    line.push_back(static_cast<char>(c));
  }
  std::fclose(file);
  return true;
}

int open_text_base(const TextBaseNames& given) {
  TextBaseNames names = given;
  for (std::string* name : {&names.text_name, &names.list_name, &names.index_name}) *name = find_name_any_case(*name);
  // A file that is not a regular one does not open; a base in the middle of a replace is not
  // one whole base; a text that is not in slots is the wrong file, most often the source
  // that the base was made from.
  // A set opened before goes whole; its first volume is where a base is opened.
  if (state.set.volumes.size() > 1) textbase::close_text_set(state.set);
  textbase::TextBase& base = state.set.volumes.front();
  // While a build holds the base the screen drawn so far is shown, not a blank terminal.
  const auto show_screen = [] { platform::console().present(); };
  if (textbase::open_whole_text_base(base, names, kBuildPatienceMs, show_screen) == 1 &&
      textbase::text_in_slot_form(base)) {
    return 1;
  }
  textbase::close_text_base(base);
  screen::show_message(screen::kFilesNotFound);
  return 0;
}

int open_volume_set(const std::string& listing) {
  const auto show_screen = [] { platform::console().present(); };
  if (textbase::open_listed_set(state.set, listing, kBuildPatienceMs, show_screen) == 1) return 1;
  textbase::close_text_set(state.set);
  screen::show_message(screen::kFilesNotFound);
  return 0;
}

}  // namespace quaridex::control
