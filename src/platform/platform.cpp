/*
 * Keeps one process-wide set of borrowed pointers, which the install functions overwrite and the
 * accessors dereference, aborting if theirs is null.
 */
#include "platform/platform.hpp"

#include <cstdio>
#include <cstdlib>

namespace quaridex::platform {

namespace {
struct PlatformState {
  Console* console = nullptr;
  Keyboard* keyboard = nullptr;
  RestoreFunction restore = nullptr;
};
PlatformState state;
}  // namespace

Console& console() {
  if (state.console == nullptr) {
    std::fputs("quaridex: no console installed\n", stderr);
    std::abort();
  }
  return *state.console;
}

Keyboard& keyboard() {
  if (state.keyboard == nullptr) {
    std::fputs("quaridex: no keyboard installed\n", stderr);
    std::abort();
  }
  return *state.keyboard;
}

void install_console(Console* console) { state.console = console; }
void install_keyboard(Keyboard* keyboard) { state.keyboard = keyboard; }
void install_restore(RestoreFunction restore) { state.restore = restore; }

void restore_terminal() {
  // The hook stays installed, so a second call runs it again; stop_terminal then returns early.
  if (state.restore != nullptr) state.restore();
}

void fatal_exit(std::string_view message, int status) {
  // Must come first: text written while an alternate screen is up would vanish with it.
  restore_terminal();
  // Written by length, as a string_view need not end in a null.
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace quaridex::platform
