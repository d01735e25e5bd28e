#pragma once
// The lock of a base or a set: an advisory lock (flock) on NAME.lock beside it, NAME being
// the guarding name (textbase/base_guard.hpp: a volume's set, else the base itself). A
// build holds it exclusive from before its first temporary file until after its last
// rename; a reader holds it shared while it opens and reads. The file stays in place once
// made, so that every process locks the same file; a build makes it, and so does a reader
// who owns the base and may write its folder. A lock file of another owner, a link or
// anything but a regular file is refused (tools/base/side_files.hpp).
#include <sys/types.h>

#include <functional>
#include <string>

namespace quaridex::tools {

enum class LockMode { kShared, kExclusive };

class BaseLock {
 public:
  BaseLock() = default;
  ~BaseLock() { release(); }
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // Locks `guard`.lock in `mode`, making the file when it is absent and `may_create`.
  // `on_wait` is called once, before the lock is waited for, when another process holds it.
  // True with the lock held, or, for a shared lock that may not or cannot make the file,
  // with no lock file to be had: held() false and unavailable() saying why. False with `error` (the
  // whole message) when the lock file is refused or cannot be locked, or made for an exclusive
  // lock; when its folder is missing or not a folder, the message names the folder.
  bool take(const std::string& guard, LockMode mode, uid_t base_owner, bool may_create,
            const std::function<void()>& on_wait, std::string& error);

  // A held lock in the other mode; the change is not atomic: another process may take the
  // lock in between. False with `error` when it cannot be had.
  bool change(LockMode mode, const std::function<void()>& on_wait, std::string& error);

  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  // Why no lock file was to be had, for a reader: the fault of the open that made it.
  const std::string& unavailable() const { return unavailable_; }

  void release();
  // Lets go of a held lock and removes its file: for a build that failed before anything it
  // guards came to exist, so that a failed first build leaves the folder as it was. A
  // process waiting on the removed file finds it gone once it has the lock, and looks again.
  void release_and_remove();

 private:
  bool lock(LockMode mode, const std::function<void()>& on_wait, std::string& error);
  std::string path_;
  std::string unavailable_;
  int fd_ = -1;
};

}  // namespace quaridex::tools
