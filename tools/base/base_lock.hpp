#pragma once
// The lock of a base or a set: an advisory lock (flock) on NAME.lock beside it, NAME being
// the guarding name (textbase/base_guard.hpp: a volume's set, else the base itself). A
// build holds it exclusive from before its first temporary file until after its last
// rename; a reader holds it shared only while it opens the files it reads
// (tools/base/held_files.hpp), so a build waits for a reader no longer than that.
//
// Only the base's owner (and root) may open the lock file: it is made readable and
// writable by its owner alone, a lock file of the owner's found with more permissions is
// given those when a build takes it, and root makes it in the base owner's name. A user who
// may only read the base cannot open it, so cannot hold anyone up by it; such a user reads
// without a lock, as on media without one. The file stays in place once made, so that every
// process locks the same file; a build makes it, and so does a reader who owns the base and
// may write its folder. A lock file of another owner, a link or anything but a regular file
// is refused (tools/base/side_files.hpp). The system lets go of a lock when its holder ends,
// so a lock file left behind holds nothing up; a wait names the processes that hold the lock
// and how long it has lasted.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

enum class LockMode { kShared, kExclusive };

// A wait for a lock, as it is told: who holds the lock and how long the wait has lasted.
struct LockWait {
  std::string lock_file;
  // "process 2512 (quaridex-base) of user 1000", one for each process that holds it; empty
  // where none can be seen (another process namespace, no /proc).
  std::vector<std::string> holders;
  int seconds = 0;  // 0 as the wait begins, then every kLockWaitReportSeconds
  // "waiting for WHAT: process 2512 (flock) of user 1001 holds dir/S.lock", and once it has
  // lasted, "still waiting after 20 s for WHAT: ...".
  std::string told(std::string_view what) const;
};
inline constexpr int kLockWaitReportSeconds = 10;
using LockWaiting = std::function<void(const LockWait& wait)>;

// The processes other than this one that hold a lock on the file `fd` is open
// on, as LockWait::holders gives them, read from the system's table of locks.
std::vector<std::string> lock_holders(int fd);

class BaseLock {
 public:
  BaseLock() = default;
  ~BaseLock() { release(); }
  BaseLock(const BaseLock&) = delete;
  BaseLock& operator=(const BaseLock&) = delete;

  // Locks `guard`.lock in `mode`, making the file when it is absent and `may_create`.
  // `on_wait` is called when the lock is first waited for, because another process holds
  // it, and again every kLockWaitReportSeconds while the wait lasts.
  // True with the lock held, or, for a shared lock that may not or cannot make the file,
  // with no lock file to be had: held() false and unavailable() saying why. False with `error` (the
  // whole message) when the lock file is refused or cannot be locked, or made for an exclusive
  // lock; when its folder is missing or not a folder, the message names the folder.
  bool take(const std::string& guard, LockMode mode, uid_t base_owner, bool may_create, const LockWaiting& on_wait,
            std::string& error);

  // A held lock in the other mode; the change is not atomic: another process may take the
  // lock in between. False with `error` when it cannot be had.
  bool change(LockMode mode, const LockWaiting& on_wait, std::string& error);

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
  bool lock(LockMode mode, const LockWaiting& on_wait, std::string& error);
  std::string path_;
  std::string unavailable_;
  int fd_ = -1;
};

}  // namespace quaridex::tools
