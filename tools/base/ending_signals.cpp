#include "tools/base/ending_signals.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>

namespace quaridex::tools {

namespace {

constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// Written by a handler on whichever thread the signal reaches, read between two steps and
// in the build's long loops, often enough that a build ends within a moment of the signal:
// a relaxed load is all a look costs. Lock-free, so a handler may store to it.
std::atomic<int> noted_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void note_ending_signal(int signal_number) { noted_signal.store(signal_number, std::memory_order_relaxed); }

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

IgnoredFileSizeSignal::IgnoredFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  installed_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
}

IgnoredFileSizeSignal::~IgnoredFileSizeSignal() {
  if (installed_) ::sigaction(SIGXFSZ, &previous_, nullptr);
}

NotedEndingSignals::NotedEndingSignals() {
  static_assert(kSignals == kEndingSignals.size());
  noted_signal.store(0, std::memory_order_relaxed);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    struct sigaction now {};
    // One ignored on purpose (nohup, a background job's SIGINT) is no reason to stop.
    if (::sigaction(kEndingSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction note {};
    note.sa_handler = note_ending_signal;
    sigemptyset(&note.sa_mask);
    installed_[i] = ::sigaction(kEndingSignals[i], &note, &previous_[i]) == 0;
  }
}

NotedEndingSignals::~NotedEndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (installed_[i]) ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
  }
  const int noted = noted_signal.exchange(0, std::memory_order_relaxed);
  // Whoever sent it wanted the process gone; its replace is whole now, old or new.
  if (noted != 0) ::raise(noted);
}

int noted_ending_signal() { return noted_signal.load(std::memory_order_relaxed); }

void end_by_signal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

HeldEndingSignals::HeldEndingSignals() {
  const sigset_t set = ending_signal_set();
  ::sigprocmask(SIG_BLOCK, &set, &before_);
}

HeldEndingSignals::~HeldEndingSignals() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

void stop_if_asked(std::string_view point) {
  const char* asked = std::getenv("QUARIDEX_BASE_TEST_STOP");
  if (asked != nullptr && point == asked) ::raise(SIGSTOP);
}

}  // namespace quaridex::tools
