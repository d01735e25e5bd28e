#include "tools/make/replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textbase/base_guard.hpp"
#include "tools/base/base_lock.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/files.hpp"
#include "tools/base/journals.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

namespace tb = quaridex::textbase;

constexpr std::size_t kFiles = 3;  // the text, list and index; the map of source places beside them
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// What the signal handlers reach: the temporary files that exist, as fixed buffers, so
// that a handler removes them without allocating.
struct ReplaceState {
  char temporaries[kFiles + 2][PATH_MAX] = {};
  volatile sig_atomic_t temporary_count = 0;
  volatile sig_atomic_t file_size_exceeded = 0;
  struct sigaction previous[kEndingSignals.size() + 1] = {};
  bool handled[kEndingSignals.size() + 1] = {};
};
ReplaceState state;

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (sig_atomic_t i = 0; i < state.temporary_count; ++i) ::unlink(state.temporaries[i]);
  state.temporary_count = 0;
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

extern "C" void note_file_size_exceeded(int) { state.file_size_exceeded = 1; }

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

// Installs the handlers for as long as it lives.
struct SignalGuard {
  SignalGuard() {
    state.temporary_count = 0;
    state.file_size_exceeded = 0;
    for (std::size_t i = 0; i <= kEndingSignals.size(); ++i) {
      const int s = i < kEndingSignals.size() ? kEndingSignals[i] : SIGXFSZ;
      struct sigaction now {};
      ::sigaction(s, nullptr, &now);
      state.handled[i] = now.sa_handler != SIG_IGN;
      if (!state.handled[i]) continue;
      struct sigaction action {};
      action.sa_handler = s == SIGXFSZ ? note_file_size_exceeded : remove_temporaries_and_end;
      sigemptyset(&action.sa_mask);
      ::sigaction(s, &action, &state.previous[i]);
    }
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i <= kEndingSignals.size(); ++i) {
      const int s = i < kEndingSignals.size() ? kEndingSignals[i] : SIGXFSZ;
      if (state.handled[i]) ::sigaction(s, &state.previous[i], nullptr);
    }
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
};

// The ending signals held back while it lives.
struct SignalHold {
  sigset_t before{};
  SignalHold() {
    const sigset_t set = ending_signals();
    ::sigprocmask(SIG_BLOCK, &set, &before);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &before, nullptr); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
};

std::string reason(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

std::string folder_path(const std::string& name) {
  const std::string folder = tb::folder_of(name);
  return folder.empty() ? "." : folder;
}

std::array<std::string, kFiles> targets_of(const std::string& name) {
  const TextBaseNames names = names_of_base(name);
  return {names.text_name, names.list_name, names.index_name};
}

// The test-only stopping points.
void stop_if_asked(std::string_view point) {
  const char* asked = std::getenv("QUARIDEX_BASE_TEST_STOP");
  if (asked != nullptr && point == asked) ::raise(SIGSTOP);
}

// ---- Temporary files -------------------------------------------------------------------

// Temporary files that a killed build left (NAME.TXT.tmp-XXXXXX, NAME.journal.tmp-XXXXXX
// and so on): with the lock held, none of them belongs to a live build. Only regular files
// of a trusted owner are removed.
void remove_stale_temporaries(const std::string& name, uid_t base_owner) {
  const std::string last = tb::last_part(name);
  std::vector<std::string> targets;
  for (const std::string& t : targets_of(name)) targets.push_back(tb::last_part(t));
  targets.push_back(tb::last_part(source_map_file_name(name)));
  targets.push_back(tb::last_part(tb::journal_file_name(name)));
  DIR* dir = ::opendir(folder_path(name).c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string target = temporary_target(e->d_name);
    if (target.empty() || std::find(targets.begin(), targets.end(), target) == targets.end()) continue;
    struct stat status {};
    if (::fstatat(::dirfd(dir), e->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        tb::trusted_owner(status.st_uid, base_owner)) {
      ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
  }
  ::closedir(dir);
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (state.file_size_exceeded != 0) {
      errno = EFBIG;
      return false;
    }
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

// A temporary file written and not yet synced: its descriptor stays open so that the
// files are synced together at the end, their writes to the disk under way at once.
struct OpenTemporary {
  int fd = -1;
  std::string target;
  ~OpenTemporary() {
    if (fd >= 0) ::close(fd);
  }
};

// Writes `bytes` to a new temporary file beside `target`, registered for the signal
// handlers, and starts its write to the disk; its suffix goes to `suffix`.
bool write_temporary(const std::string& target, std::string_view bytes, std::string& suffix, OpenTemporary& file,
                     std::string& error) {
  std::string pattern = target + std::string(kTemporaryMark) + "XXXXXX";
  if (pattern.size() >= PATH_MAX) {
    error = tool_message(target, "", "cannot create: File name too long");
    return false;
  }
  int fd;
  {
    const SignalHold hold;
    fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      std::memcpy(state.temporaries[state.temporary_count], pattern.c_str(), pattern.size() + 1);
      state.temporary_count = state.temporary_count + 1;
    }
  }
  if (fd < 0) {
    error = tool_message(target, "", reason("cannot create"));
    return false;
  }
  file.fd = fd;
  file.target = target;
  suffix = pattern.substr(pattern.size() - kTemporarySuffixLength);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, bytes)) {
    error = tool_message(target, "", reason("cannot write"));
    return false;
  }
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

// Syncs and closes the file: its bytes are on the disk when this returns true.
bool sync_temporary(OpenTemporary& file, std::string& error) {
  const bool synced = ::fsync(file.fd) == 0;
  const bool closed = ::close(file.fd) == 0;
  file.fd = -1;
  if (synced && closed) return true;
  error = tool_message(file.target, "", reason("cannot write"));
  return false;
}

void remove_registered_temporaries() {
  const SignalHold hold;
  for (sig_atomic_t i = 0; i < state.temporary_count; ++i) ::unlink(state.temporaries[i]);
  state.temporary_count = 0;
}

// What becomes of the base's map of source places: a new one renamed into place, the old
// one removed (a build that keeps none), or nothing (none before, none now).
enum class SourcesStep { kNone, kRename, kRemove };

// A NAME.sources in place may be replaced or removed only when it is a map (or a link,
// replaced as itself): a file of that name that is something else is not the base's.
bool old_sources_replaceable(const std::string& path, uid_t base_owner, bool& present, std::string& error) {
  struct stat status {};
  present = ::lstat(path.c_str(), &status) == 0;
  if (!present) return true;
  if (!may_replace_or_remove(path, base_owner, error)) return false;
  if (S_ISLNK(status.st_mode)) return true;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  char heading[kSourceMapHeading.size()];
  const ssize_t got = fd < 0 ? -1 : ::read(fd, heading, sizeof heading);
  if (fd >= 0) ::close(fd);
  if (got < 0 || !looks_like_source_map(std::string_view(heading, static_cast<std::size_t>(got)))) {
    error = tool_message(path, "",
                         "exists and is not the base's map of source places: not replaced; remove it, or build the "
                         "base under another name");
    return false;
  }
  return true;
}

bool write_and_rename(const std::string& name, const BaseFiles& base, uid_t base_owner, std::string& error) {
  const std::array<std::string_view, kFiles> contents{base.text, base.list, base.index};
  const std::array<std::string, kFiles> targets = targets_of(name);
  const std::string sources = source_map_file_name(name);
  const std::string journal = tb::journal_file_name(name);
  const std::string folder = tb::folder_of(name);
  bool old_sources = false;
  if (!old_sources_replaceable(sources, base_owner, old_sources, error)) return false;
  const SourcesStep sources_step = !base.sources.empty() ? SourcesStep::kRename
                                   : old_sources         ? SourcesStep::kRemove
                                                         : SourcesStep::kNone;
  std::array<std::string, kFiles> suffixes;
  std::string sources_suffix;
  std::vector<OpenTemporary> files(kFiles + (sources_step == SourcesStep::kRename ? 2 : 1));
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (!write_temporary(targets[i], contents[i], suffixes[i], files[i], error)) return false;
  }
  if (sources_step == SourcesStep::kRename &&
      !write_temporary(sources, base.sources, sources_suffix, files[kFiles], error)) {
    return false;
  }
  std::string journal_suffix;
  const std::string journal_text =
      base_journal_text(suffixes, sources_step == SourcesStep::kRename   ? sources_suffix
                                  : sources_step == SourcesStep::kRemove ? std::string(kRemovedMark)
                                                                         : std::string());
  if (!write_temporary(journal, journal_text, journal_suffix, files.back(), error)) return false;
  // The files' bytes are on their way to the disk together; once all have arrived, the
  // first sync commits what the file system holds of all of them, and the others find little
  // left to do.
  for (OpenTemporary& f : files) {
    ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  for (OpenTemporary& f : files) {
    if (!sync_temporary(f, error)) return false;
  }
  stop_if_asked("written");
  // A rename can still fail where a target is a folder; find that out before any file of
  // the base is replaced.
  for (const std::string& t : targets) {
    struct stat status {};
    if (::stat(t.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      error = tool_message(t, "", "exists and is not a regular file");
      return false;
    }
  }
  const SignalHold hold;
  // From the journal's rename on, the replace goes forward: a failure leaves the journal
  // for the next command to complete, and no temporary file may be removed.
  if (::rename((journal + std::string(kTemporaryMark) + journal_suffix).c_str(), journal.c_str()) != 0) {
    error = tool_message(journal, "", reason("cannot rename into place"));
    return false;
  }
  if (!sync_folder(folder, error)) {
    state.temporary_count = 0;
    return false;
  }
  state.temporary_count = 0;
  stop_if_asked("journal");
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (::rename((targets[i] + std::string(kTemporaryMark) + suffixes[i]).c_str(), targets[i].c_str()) != 0) {
      error = tool_message(targets[i], "", reason("cannot rename into place"));
      return false;
    }
    if (i == 0) stop_if_asked("renamed-1");
    if (i == 1) stop_if_asked("renamed-2");
  }
  if (sources_step == SourcesStep::kRename &&
      ::rename((sources + std::string(kTemporaryMark) + sources_suffix).c_str(), sources.c_str()) != 0) {
    error = tool_message(sources, "", reason("cannot rename into place"));
    return false;
  }
  if (sources_step == SourcesStep::kRemove && ::unlink(sources.c_str()) != 0 && errno != ENOENT) {
    error = tool_message(sources, "", reason("cannot remove"));
    return false;
  }
  if (!sync_folder(folder, error)) return false;
  if (::unlink(journal.c_str()) != 0) {
    error = tool_message(journal, "", reason("cannot remove the journal"));
    return false;
  }
  return true;
}

}  // namespace

bool replace_base_files(const std::string& name, const BaseFiles& files, const std::function<void()>& on_wait,
                        std::string& error) {
  const uid_t owner = owner_of_base(names_of_base(name).text_name);
  BaseLock lock;
  // A base that became a set's volume while the lock was waited for is guarded by the set's.
  for (std::string guard = tb::guarding_name(name);; guard = tb::guarding_name(name)) {
    if (!lock.take(guard, LockMode::kExclusive, owner, true, on_wait, error)) return false;
    if (tb::guarding_name(name) == guard) break;
  }
  std::vector<std::string> repaired;
  if (!complete_base_journals(name, owner, repaired, error)) return false;
  remove_stale_temporaries(name, owner);
  const SignalGuard guard;
  const bool replaced = write_and_rename(name, files, owner, error);
  if (!replaced) {
    remove_registered_temporaries();
    struct stat status {};
    if (::lstat(names_of_base(name).text_name.c_str(), &status) != 0 && tb::guarding_name(name) == name) {
      lock.release_and_remove();
    }
  }
  return replaced;
}

RepairResult repair_interrupted_replace(const std::string& name, std::string& message) {
  message.clear();
  if (!base_journals_pending(name)) return RepairResult::kNothingToRepair;
  const uid_t owner = owner_of_base(names_of_base(name).text_name);
  BaseLock lock;
  std::vector<std::string> repaired;
  if (!lock.take(tb::guarding_name(name), LockMode::kExclusive, owner, true, nullptr, message) ||
      !complete_base_journals(name, owner, repaired, message)) {
    return RepairResult::kFailed;
  }
  for (const std::string& r : repaired) message += (message.empty() ? "" : "\n") + r;
  return repaired.empty() ? RepairResult::kNothingToRepair : RepairResult::kCompleted;
}

}  // namespace quaridex::tools
