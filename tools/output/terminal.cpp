#include "tools/output/terminal.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace quaridex::tools {

bool read_width(const std::string& text, int& width) {
  // Checked before std::stoi, which throws on empty text or a value past int; five digits reach
  // 99999 at most.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  width = std::stoi(text);
  // "0" returns false with width already overwritten, so use width only on true.
  return width >= 1;
}

int terminal_columns() {
  if (const char* columns = std::getenv("COLUMNS")) {
    int width = 0;
    if (read_width(columns, width)) return width;
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kLayoutColumns;
}

int layout_columns() {
  // COLUMNS is a shell's note of its terminal's width; a file or a pipe has no width, and a
  // COLUMNS exported into a script's environment must not change what the script reads.
  return ::isatty(STDOUT_FILENO) == 1 ? terminal_columns() : kLayoutColumns;
}

bool read_color_when(std::string_view text, ColorWhen& when) {
  if (text == "auto") {
    when = ColorWhen::kAuto;
  } else if (text == "always") {
    when = ColorWhen::kAlways;
  } else if (text == "never") {
    when = ColorWhen::kNever;
  } else {
    return false;
  }
  return true;
}

bool use_color(ColorWhen when) {
  if (when != ColorWhen::kAuto) return when == ColorWhen::kAlways;
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  // An empty NO_COLOR counts as unset, and a missing TERM does not prevent colour.
  return ::isatty(STDOUT_FILENO) == 1 && (no_color == nullptr || *no_color == '\0') &&
         (term == nullptr || std::string_view(term) != "dumb");
}

}  // namespace quaridex::tools
