#include "tools/build/replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/tool_files.hpp"

namespace quaridex::tools {

namespace {

constexpr std::size_t kFiles = 3;
constexpr std::array<std::string_view, kFiles> kJournalTags{"TXT", "LST", "IDX"};
constexpr std::string_view kJournalHeading = "quaridex-base replace\n";
// A temporary file is its target's name and ".tmp-XXXXXX", the X's mkstemp's letters and
// digits; the journal holds the six of each.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kSuffixLength = 6;
constexpr std::array<int, 3> kEndingSignals{SIGINT, SIGTERM, SIGHUP};

// What the signal handlers reach: the temporary files that exist, as fixed buffers, so
// that a handler removes them without allocating.
struct ReplaceState {
  char temporaries[kFiles + 1][PATH_MAX] = {};
  char lock[PATH_MAX] = {};  // the lock file while it is held, else empty
  volatile sig_atomic_t temporary_count = 0;
  volatile sig_atomic_t file_size_exceeded = 0;
  struct sigaction previous[kEndingSignals.size() + 1] = {};
  bool handled[kEndingSignals.size() + 1] = {};
};
ReplaceState state;

extern "C" void remove_temporaries_and_end(int signal_number) {
  for (sig_atomic_t i = 0; i < state.temporary_count; ++i) ::unlink(state.temporaries[i]);
  state.temporary_count = 0;
  if (state.lock[0] != '\0') ::unlink(state.lock);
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

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::array<std::string, kFiles> targets_of(const std::string& name) {
  const BaseFileNames names = base_file_names(name);
  return {names.text, names.list, names.index};
}

// The test-only stopping points.
void stop_if_asked(std::string_view point) {
  const char* asked = std::getenv("QUARIDEX_BASE_TEST_STOP");
  if (asked != nullptr && point == asked) ::raise(SIGSTOP);
}

bool sync_folder(const std::string& folder, std::string& error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = tool_message(folder, "", reason("cannot sync the folder"));
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

// ---- The lock --------------------------------------------------------------------------

// An exclusive flock on NAME.lock. The holder removes the file before it lets go, so a
// build that waited on a file that is gone by the time it gets the lock opens it afresh.
class BaseLock {
 public:
  BaseLock(const std::string& name, const std::function<void()>& on_wait, std::string& error)
      : path_(lock_file_name(name)) {
    bool told = false;
    for (;;) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        error = tool_message(path_, "", reason("cannot create the lock file"));
        return;
      }
      struct stat held {};
      if (::fstat(fd_, &held) != 0 || !S_ISREG(held.st_mode)) {
        error = tool_message(path_, "", "the lock file is not a regular file");
        release_fd();
        return;
      }
      if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
          error = tool_message(path_, "", reason("cannot lock"));
          release_fd();
          return;
        }
        if (!told && on_wait) on_wait();
        told = true;
        int locked;
        while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
          error = tool_message(path_, "", reason("cannot lock"));
          release_fd();
          return;
        }
      }
      struct stat named {};
      if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        if (path_.size() < sizeof state.lock) {
          const SignalHold hold;
          std::memcpy(state.lock, path_.c_str(), path_.size() + 1);
        }
        return;
      }
      release_fd();
    }
  }
  ~BaseLock() {
    if (fd_ < 0) return;
    const SignalHold hold;
    state.lock[0] = '\0';
    ::unlink(path_.c_str());
    release_fd();
  }
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  void release_fd() {
    ::close(fd_);
    fd_ = -1;
  }
  std::string path_;
  int fd_ = -1;
};

// ---- The journal -----------------------------------------------------------------------

// The journal's text: the heading, then one line "TXT XXXXXX" for each file.
std::string journal_text(const std::array<std::string, kFiles>& suffixes) {
  std::string text(kJournalHeading);
  for (std::size_t i = 0; i < kFiles; ++i) text += std::string(kJournalTags[i]) + " " + suffixes[i] + "\n";
  return text;
}

bool is_suffix(std::string_view s) {
  if (s.size() != kSuffixLength) return false;
  for (const char c : s) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

bool parse_journal(std::string_view text, std::array<std::string, kFiles>& suffixes) {
  if (text.substr(0, kJournalHeading.size()) != kJournalHeading) return false;
  text.remove_prefix(kJournalHeading.size());
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    if (line.substr(0, 4) != std::string(kJournalTags[i]) + " " || !is_suffix(line.substr(4))) return false;
    suffixes[i] = std::string(line.substr(4));
    text.remove_prefix(end + 1);
  }
  return text.empty();
}

// Completes the renames the journal names; the lock is held. A temporary that is gone was
// renamed before the build stopped: the journal is written only once all three exist.
RepairResult complete_journal(const std::string& name, std::string& message) {
  const std::string journal = journal_file_name(name);
  struct stat status {};
  if (::lstat(journal.c_str(), &status) != 0) {
    if (errno == ENOENT) return RepairResult::kNothingToRepair;
    message = tool_message(journal, "", reason("cannot read the journal"));
    return RepairResult::kFailed;
  }
  std::string text;
  std::array<std::string, kFiles> suffixes;
  if (!S_ISREG(status.st_mode) || status.st_size > 4096) {
    message = tool_message(journal, "", "is not the journal of an interrupted replace");
    return RepairResult::kFailed;
  }
  if (!read_whole_file(journal, text, message, kLargestSmallFile)) return RepairResult::kFailed;
  if (!parse_journal(text, suffixes)) {
    message = tool_message(journal, "", "is not the journal of an interrupted replace");
    return RepairResult::kFailed;
  }
  const std::array<std::string, kFiles> targets = targets_of(name);
  std::string completed;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string temporary = targets[i] + std::string(kTemporaryMark) + suffixes[i];
    if (::rename(temporary.c_str(), targets[i].c_str()) == 0) {
      completed += (completed.empty() ? "" : ", ") + last_part(targets[i]);
    } else if (errno != ENOENT) {
      message = tool_message(targets[i], "", reason("cannot complete an interrupted replace"));
      return RepairResult::kFailed;
    }
  }
  const std::string folder = folder_of(name);
  if (!sync_folder(folder, message)) return RepairResult::kFailed;
  if (::unlink(journal.c_str()) != 0) {
    message = tool_message(journal, "", reason("cannot remove the journal"));
    return RepairResult::kFailed;
  }
  message = tool_message(name, "",
                         "completed an interrupted replace" +
                             (completed.empty() ? std::string() : " (renamed " + completed + " into place)"));
  return RepairResult::kCompleted;
}

// ---- Temporary files -------------------------------------------------------------------

// Temporary files that a killed build left (NAME.TXT.tmp-XXXXXX, NAME.journal.tmp-XXXXXX
// and so on): with the lock held, none of them belongs to a live build.
void remove_stale_temporaries(const std::string& name) {
  const std::string folder = folder_of(name);
  std::array<std::string, kFiles + 1> stems;
  const std::array<std::string, kFiles> targets = targets_of(name);
  for (std::size_t i = 0; i < kFiles; ++i) stems[i] = last_part(targets[i]) + std::string(kTemporaryMark);
  stems[kFiles] = last_part(journal_file_name(name)) + std::string(kTemporaryMark);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry(e->d_name);
    for (const std::string& stem : stems) {
      if (entry.size() == stem.size() + kSuffixLength && entry.substr(0, stem.size()) == stem &&
          is_suffix(entry.substr(stem.size()))) {
        ::unlinkat(::dirfd(dir), e->d_name, 0);
      }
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
  suffix = pattern.substr(pattern.size() - kSuffixLength);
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

bool write_and_rename(const std::string& name, const std::array<std::string_view, kFiles>& contents,
                      std::string& error) {
  const std::array<std::string, kFiles> targets = targets_of(name);
  const std::string journal = journal_file_name(name);
  const std::string folder = folder_of(name);
  std::array<std::string, kFiles> suffixes;
  std::array<OpenTemporary, kFiles + 1> files;
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (!write_temporary(targets[i], contents[i], suffixes[i], files[i], error)) return false;
  }
  std::string journal_suffix;
  if (!write_temporary(journal, journal_text(suffixes), journal_suffix, files[kFiles], error)) return false;
  // The four files' bytes are on their way to the disk together; once all have arrived, the
  // first sync commits what the file system holds of all four, and the others find little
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
  if (!sync_folder(folder, error)) return false;
  if (::unlink(journal.c_str()) != 0) {
    error = tool_message(journal, "", reason("cannot remove the journal"));
    return false;
  }
  return true;
}

}  // namespace

std::string base_name_of_text_file(const std::string& text_file) {
  const std::string extension = text_file.size() > 4 ? text_file.substr(text_file.size() - 4) : std::string();
  const bool is_txt = extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 't' &&
                      (extension[2] | 0x20) == 'x' && (extension[3] | 0x20) == 't';
  return is_txt && last_part(text_file).size() > 4 ? text_file.substr(0, text_file.size() - 4) : text_file;
}

std::string lock_file_name(const std::string& name) { return name + ".lock"; }
std::string journal_file_name(const std::string& name) { return name + ".journal"; }

bool replace_base_files(const std::string& name, const std::array<std::string_view, 3>& contents,
                        const std::function<void()>& on_wait, std::string& error) {
  const BaseLock lock(name, on_wait, error);
  if (!lock.held()) return false;
  std::string repaired;
  if (complete_journal(name, repaired) == RepairResult::kFailed) {
    error = repaired;
    return false;
  }
  remove_stale_temporaries(name);
  const SignalGuard guard;
  const bool replaced = write_and_rename(name, contents, error);
  if (!replaced) remove_registered_temporaries();
  return replaced;
}

RepairResult repair_interrupted_replace(const std::string& name, std::string& message) {
  message.clear();
  struct stat status {};
  if (::lstat(journal_file_name(name).c_str(), &status) != 0 && errno == ENOENT) return RepairResult::kNothingToRepair;
  std::string error;
  const BaseLock lock(name, nullptr, error);
  if (!lock.held()) {
    message = error;
    return RepairResult::kFailed;
  }
  return complete_journal(name, message);
}

}  // namespace quaridex::tools
