#include "tools/base/base_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "textbase/base_guard.hpp"
#include "tools/base/side_files.hpp"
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

}  // namespace

bool BaseLock::take(const std::string& guard, LockMode mode, uid_t base_owner, bool may_create,
                    const std::function<void()>& on_wait, std::string& error) {
  release();
  path_ = tb::lock_file_name(guard);
  unavailable_.clear();
  bool waited = false;
  const auto tell_once = [&] {
    if (!waited && on_wait) on_wait();
    waited = true;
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
      const mode_t mask = ::umask(0);
      ::umask(mask);
      fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666 & ~mask);
      if (fd < 0 && errno == EEXIST) continue;  // made by another process meanwhile: look again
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

bool BaseLock::change(LockMode mode, const std::function<void()>& on_wait, std::string& error) {
  return held() && lock(mode, on_wait, error);
}

bool BaseLock::lock(LockMode mode, const std::function<void()>& on_wait, std::string& error) {
  const int operation = mode == LockMode::kShared ? LOCK_SH : LOCK_EX;
  if (::flock(fd_, operation | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) {
    error = tool_message(path_, "", reason("cannot lock"));
    return false;
  }
  if (on_wait) on_wait();
  int locked;
  while ((locked = ::flock(fd_, operation)) != 0 && errno == EINTR) {
  }
  if (locked != 0) error = tool_message(path_, "", reason("cannot lock"));
  return locked == 0;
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
