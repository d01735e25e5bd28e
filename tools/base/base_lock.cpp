#include "tools/base/base_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "textbase/base_guard.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/side_files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// True when `fd` is the file that `path` names now.
bool still_named(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The fault of a lock file that could not be made because its folder is not there to hold
// it, "no such folder" said of the folder; empty when the folder is there.
std::string fault_of_folder(const std::string& lock_path, int error) {
  if (error != ENOENT && error != ENOTDIR) return {};
  std::string folder = tb::folder_of(lock_path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return {};
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return tool_message(folder, "", "no such folder");
  return S_ISDIR(status.st_mode) ? std::string() : tool_message(folder, "", "not a folder");
}

// How a process is named in a wait: its number, its command (as the process has named
// itself, so escaped) and its user; the number alone where it cannot be looked at.
std::string process_text(long pid) {
  std::string text = "process " + std::to_string(pid);
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream comm(proc + "/comm");
  std::string command;
  if (std::getline(comm, command) && !command.empty()) text += " (" + escape_name(command) + ")";
  struct stat status {};
  if (::stat(proc.c_str(), &status) == 0) text += " of user " + std::to_string(status.st_uid);
  return text;
}

// The pause between two tries for a lock that is held: short at first, as a reader holds it
// only while it opens its files, then no longer than a reader takes to notice.
timespec pause_of(int tries) {
  const long ms = tries < 5 ? 1L << tries : 25;
  return {0, ms * 1000000L};
}

}  // namespace

std::string LockWait::told(std::string_view what) const {
  std::string text = seconds == 0 ? "waiting for " + std::string(what)
                                  : "still waiting after " + std::to_string(seconds) + " s for " + std::string(what);
  std::string named;
  for (const std::string& h : holders) named += (named.empty() ? "" : ", ") + h;
  if (!holders.empty()) text += ": " + named + (holders.size() == 1 ? " holds " : " hold ") + escape_name(lock_file);
  return text;
}

std::vector<std::string> lock_holders(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {};
  // A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 2512 08:01:1234567 0 EOF"; a process
  // waiting for a lock has "->" before its kind. The device is the file system's, in hex.
  std::ifstream locks("/proc/locks");
  std::vector<long> pids;
  std::string line;
  const long self = static_cast<long>(::getpid());
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file;
    long pid = 0;
    if (!(fields >> number >> kind) || kind == "->") continue;
    if (!(fields >> advisory >> mode >> pid >> file)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) != 3) continue;
    if (inode != status.st_ino || major_number != major(status.st_dev) || minor_number != minor(status.st_dev))
      continue;
    if (pid <= 0 || pid == self) continue;
    bool known = false;
    for (const long p : pids) known = known || p == pid;
    if (!known) pids.push_back(pid);
  }
  std::vector<std::string> holders;
  for (const long pid : pids) holders.push_back(process_text(pid));
  return holders;
}

bool BaseLock::take(const std::string& guard, LockMode mode, uid_t base_owner, bool may_create,
                    const LockWaiting& on_wait, std::string& error) {
  release();
  path_ = tb::lock_file_name(guard);
  unavailable_.clear();
  // A lock file made again by another process while this one waited is waited for on from
  // where the wait had got to, not told of as a new wait.
  int told_seconds = -1;
  const auto tell_once = [&](const LockWait& wait) {
    if (wait.seconds > told_seconds && on_wait) on_wait(wait);
    if (wait.seconds > told_seconds) told_seconds = wait.seconds;
  };
  for (;;) {
    int fd = -1;
    // A reader that may not read the lock file reads without it, as on media without one.
    if (mode == LockMode::kShared && ::access(path_.c_str(), R_OK) != 0 && errno == EACCES) {
      unavailable_ = reason("cannot open the lock file");
      return true;
    }
    if (!open_trusted_side_file(path_, "a lock file", base_owner, fd, error)) return false;
    if (fd < 0) {
      if (!may_create) {
        unavailable_ = "there is no lock file and the base is not yours";
        return true;
      }
      // Readable by its owner alone: whoever may open a lock file may hold it.
      fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;  // made by another process meanwhile: look again
      // Root makes it in the name of the base's owner, who could not open it otherwise.
      // (Where it cannot be given, the owner's commands say that the lock file is root's.)
      if (fd >= 0 && ::geteuid() == 0 && base_owner != static_cast<uid_t>(-1) && base_owner != 0) {
        [[maybe_unused]] const int given = ::fchown(fd, base_owner, static_cast<gid_t>(-1));
      }
      if (fd < 0) {
        // A reader goes on without a lock (read-only media, a folder it may not write); a
        // build cannot.
        const int create_error = errno;
        unavailable_ = reason("cannot create the lock file", create_error);
        if (mode == LockMode::kShared) return true;
        // A build into a folder that is not there says so of the folder: the lock file is
        // only the first of the files it would have made there.
        error = fault_of_folder(path_, create_error);
        if (error.empty()) error = tool_message(path_, "", unavailable_);
        return false;
      }
    }
    fd_ = fd;
    // A lock file made before it was kept to its owner, given the owner's permissions alone by
    // its owner's build: a reader who could open it could hold it.
    struct stat status {};
    if (mode == LockMode::kExclusive && ::fstat(fd_, &status) == 0 && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0) {
      [[maybe_unused]] const int kept = ::fchmod(fd_, 0600);
    }
    if (!lock(mode, tell_once, error)) {
      release();
      return false;
    }
    // Another process may have removed the file and made a new one: the lock is on the one
    // that the name gives.
    if (still_named(fd_, path_)) return true;
    release();
  }
}

bool BaseLock::change(LockMode mode, const LockWaiting& on_wait, std::string& error) {
  return held() && lock(mode, on_wait, error);
}

bool BaseLock::lock(LockMode mode, const LockWaiting& on_wait, std::string& error) {
  const int operation = mode == LockMode::kShared ? LOCK_SH : LOCK_EX;
  // Tried without waiting, and again after a pause, rather than waited for in the system: so
  // that the wait can be told, who holds the lock and for how long.
  const auto started = std::chrono::steady_clock::now();
  int next_report = 0;
  for (int tries = 0;; ++tries) {
    if (::flock(fd_, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = tool_message(path_, "", reason("cannot lock"));
      return false;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
    if (waited.count() >= next_report) {
      if (on_wait) on_wait({path_, lock_holders(fd_), next_report});
      next_report += kLockWaitReportSeconds;
    }
    // A build told to end while it waits has nothing of its own on the disk yet.
    if (const int signal_number = noted_ending_signal()) end_by_signal(signal_number);
    const timespec pause = pause_of(tries);
    ::nanosleep(&pause, nullptr);
  }
}

void BaseLock::release_and_remove() {
  if (held() && still_named(fd_, path_)) ::unlink(path_.c_str());
  release();
}

void BaseLock::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quaridex::tools
