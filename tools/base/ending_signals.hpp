#pragma once
// The signals that would end quaridex-base in the middle of a replace (SIGINT, SIGTERM and
// SIGHUP, the ending signals), and the file size limit that would kill it in the middle of a
// write (SIGXFSZ).
//
// While a replace has temporary files on the disk, it notes an ending signal rather than
// dying of it, and acts on it between two steps: its temporaries removed, it ends by the
// signal (end_by_signal). Notes are taken by any thread: a handler does no more than store
// the signal's number. Steps that must not be cut in two (the renames) run with the signals
// held back on the calling thread.
#include <signal.h>

#include <string_view>

namespace quaridex::tools {

// While it lives, SIGXFSZ is ignored: a write beyond the file size limit fails with EFBIG
// ("File too large") instead of ending the process with its temporaries left behind.
class IgnoredFileSizeSignal {
 public:
  IgnoredFileSizeSignal();
  ~IgnoredFileSizeSignal();
  IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
  IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

// While it lives, the ending signals are noted (noted_ending_signal) and SIGXFSZ is ignored;
// a signal that was ignored when it began stays ignored. When it ends the old handlers are
// back, and a signal noted and not acted on is raised again: a replace that a signal reached
// in its renames ends by it once they are done. One lives at a time.
class NotedEndingSignals {
 public:
  NotedEndingSignals();
  ~NotedEndingSignals();
  NotedEndingSignals(const NotedEndingSignals&) = delete;
  NotedEndingSignals& operator=(const NotedEndingSignals&) = delete;

 private:
  static constexpr int kSignals = 3;
  IgnoredFileSizeSignal file_size_;
  struct sigaction previous_[kSignals] = {};
  bool installed_[kSignals] = {};
};

// The ending signal noted since the NotedEndingSignals began; 0 when none (always 0 while
// none lives). Cheap enough for any loop to look at every few thousand bytes, and safe on any
// thread: a long step that finds one noted gives up, and the thread that holds the replace
// acts on it.
int noted_ending_signal();

// Ends the process by `signal_number`, as its default action does, even where the signal is
// held back. For a noted signal, once what the replace wrote is removed.
[[noreturn]] void end_by_signal(int signal_number);

// While it lives, the ending signals are held back on the calling thread (and noted on
// arrival once it ends, or on another thread meanwhile).
class HeldEndingSignals {
 public:
  HeldEndingSignals();
  ~HeldEndingSignals();
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;

 private:
  sigset_t before_{};
};

// For the project's tests only: when QUARIDEX_BASE_TEST_STOP names `point`, the process
// stops itself with SIGSTOP there, so that a test can kill it or let it go on.
void stop_if_asked(std::string_view point);

}  // namespace quaridex::tools
