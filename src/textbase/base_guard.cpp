/*
 * Opens a text base as one consistent set of files while a build may be replacing it. The opener
 * turns the text file's name into the base's name, and from that derives the lock and journal
 * names, using those of the whole set where the base is one volume of it. A shared lock holds
 * builds off during the opening. Where no lock can be had, the files' identities and the journals
 * are compared before and after the opening instead. Side files are examined by kind and owner
 * before they count.
 */
#include "textbase/base_guard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quaridex::textbase {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

SideFileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return SideFileKind::kRegular;
  if (S_ISLNK(mode)) return SideFileKind::kLink;
  if (S_ISDIR(mode)) return SideFileKind::kFolder;
  if (S_ISFIFO(mode)) return SideFileKind::kPipe;
  if (S_ISSOCK(mode)) return SideFileKind::kSocket;
  return SideFileKind::kDevice;
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool exists_unfollowed(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// `ms` must stay below 1000: it all goes into the nanosecond field, which nanosleep accepts only
// up to 999999999. 20 ms becomes 20000000.
void pause_ms(int ms) {
  const timespec pause{0, ms * 1000000L};
  ::nanosleep(&pause, nullptr);
}

// The journals whose presence means that the base NAME is in the middle of a replace.
std::vector<std::string> pending_journals_of(const std::string& name) {
  // A volume is also in the middle of a replace while its set's listing is, so a volume KJV12 of
  // the set KJV waits on two journals.
  std::vector<std::string> journals{journal_file_name(name)};
  const std::string set = set_of_volume(name);
  if (!set.empty()) journals.push_back(journal_file_name(set + std::string(kVolumeListingExtension)));
  return journals;
}

// True when a journal of a build of the base is in place. Only a build by the base's owner
// (or by root, who may rebuild any user's base) writes one: a file of another user in its
// place, as one may be planted in a folder every user may write to, is not the base's.
bool any_journal_of_the_base(const std::vector<std::string>& journals, uid_t base_owner) {
  for (const std::string& j : journals) {
    const uid_t owner = file_owner(j);
    if (exists_unfollowed(j) && (owner == 0 || trusted_owner(owner, base_owner))) return true;
  }
  return false;
}

std::vector<FileIdentity> identities_of(const TextBaseNames& names) {
  return {identity_of(names.text_name), identity_of(names.list_name), identity_of(names.index_name)};
}

}  // namespace

// Setting bit 0x20 folds the case, so KJV.TXT and KJV.txt both give KJV. A file called just ".txt"
// keeps its name, since cutting it would leave no base name.
std::string base_name_of_text_file(const std::string& text_file) {
  const std::size_t length = text_file.size();
  const bool is_txt = length > 4 && text_file[length - 4] == '.' && (text_file[length - 3] | 0x20) == 't' &&
                      (text_file[length - 2] | 0x20) == 'x' && (text_file[length - 1] | 0x20) == 't';
  return is_txt && last_part(text_file).size() > 4 ? text_file.substr(0, length - 4) : text_file;
}

std::string lock_file_name(const std::string& name) { return name + std::string(kLockExtension); }
std::string journal_file_name(const std::string& name) { return name + std::string(kJournalExtension); }

// Keeps the trailing slash, so folder_of(path) + last_part(path) is the path again; a bare name
// gives an empty folder.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string set_of_volume(const std::string& name) {
  const std::string folder = folder_of(name);
  const std::string last = last_part(name);
  std::size_t digits = last.size();
  while (digits > 0 && is_digit(last[digits - 1])) --digits;
  // KJV12 is volume 12 of KJV, or else volume 2 of KJV1: the longest number first.
  for (std::size_t at = digits; at < last.size(); ++at) {
    // A set needs a name before the number, and a volume number has no leading zero: KJV05 is
    // tried only as volume 5 of KJV0.
    if (at == 0 || last[at] == '0') continue;
    std::string set = folder + last.substr(0, at);
    if (exists_unfollowed(set + std::string(kVolumeListingExtension))) return set;
  }
  return {};
}

// The volumes of a set share the set's lock; a base outside any set has its own.
std::string guarding_name(const std::string& name) {
  const std::string set = set_of_volume(name);
  return set.empty() ? name : set;
}

// On success the caller owns `fd` and must close it. Otherwise `kind` tells what stands at the
// path.
SideFile open_side_file(const std::string& path) {
  SideFile file;
  struct stat seen {};
  if (::lstat(path.c_str(), &seen) != 0) {
    file.kind = errno == ENOENT || errno == ENOTDIR ? SideFileKind::kAbsent : SideFileKind::kUnreadable;
    file.error = errno;
    return file;
  }
  file.kind = kind_of(seen.st_mode);
  file.owner = seen.st_uid;
  if (file.kind != SideFileKind::kRegular) return file;
  // The path may change after the lstat: O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK
  // keeps the open from waiting on a pipe without a writer. The fstat below then judges the file
  // really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.kind = errno == ELOOP    ? SideFileKind::kLink
                : errno == ENOENT ? SideFileKind::kAbsent
                                  : SideFileKind::kUnreadable;
    file.error = errno;
    return file;
  }
  struct stat opened {};
  const bool looked = ::fstat(fd, &opened) == 0;
  if (!looked || !S_ISREG(opened.st_mode)) {
    file.kind = looked ? kind_of(opened.st_mode) : SideFileKind::kUnreadable;
    ::close(fd);
    return file;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.owner = opened.st_uid;
  file.fd = fd;
  return file;
}

// Unlike open_side_file, this follows symbolic links. The caller owns the descriptor.
int open_regular_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    // Set after the close, which could change errno itself.
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string_view side_file_kind_text(SideFileKind kind) {
  switch (kind) {
    case SideFileKind::kAbsent: return "absent";
    case SideFileKind::kRegular: return "a file";
    case SideFileKind::kLink: return "a symbolic link";
    case SideFileKind::kFolder: return "a folder";
    case SideFileKind::kPipe: return "a named pipe";
    case SideFileKind::kDevice: return "a device";
    case SideFileKind::kSocket: return "a socket";
    case SideFileKind::kUnreadable: return "unreadable";
  }
  return "unreadable";
}

// The owner of a link itself, not of its target; -1 when the path cannot be examined.
uid_t file_owner(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// An unknown base owner (-1) matches nobody, so a missing file, whose owner is also -1, does not
// pass by equality.
bool trusted_owner(uid_t owner, uid_t base_owner) {
  return owner == ::geteuid() || (base_owner != static_cast<uid_t>(-1) && owner == base_owner);
}

FileIdentity identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  // The change time in nanoseconds tells apart two states of a file with the same inode and size.
  return {true, status.st_dev, status.st_ino, status.st_size,
          static_cast<long long>(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec};
}

// Returns 1 with the base open, 0 otherwise.
int open_whole_text_base(TextBase& base, const TextBaseNames& names, int patience_ms,
                         const std::function<void()>& before_waiting) {
  const std::string name = base_name_of_text_file(names.text_name);
  const std::vector<std::string> journals = pending_journals_of(name);
  const uid_t base_owner = file_owner(names.text_name);
  // The lock is taken only where it is a regular file of the base's owner or the caller;
  // the program never creates one.
  const SideFile lock = open_side_file(lock_file_name(guarding_name(name)));
  bool locked = false;
  if (lock.fd >= 0 && trusted_owner(lock.owner, base_owner)) {
    constexpr int kStepMs = 20;
    for (int waited = 0;; waited += kStepMs) {
      locked = ::flock(lock.fd, LOCK_SH | LOCK_NB) == 0;
      // With a patience of 50 the lock is tried at 0, 20, 40 and 60 ms; with 0 it is tried once
      // and before_waiting is not called.
      if (locked || (errno != EWOULDBLOCK && errno != EINTR) || waited >= patience_ms) break;
      if (waited == 0 && before_waiting) before_waiting();
      pause_ms(kStepMs);
    }
    if (!locked && errno == EWOULDBLOCK) {
      ::close(lock.fd);
      return 0;  // a build holds the base: it is not to be had as a whole now
    }
  }
  int opened = 0;
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts && opened == 0; ++attempt) {
    const std::vector<FileIdentity> before = identities_of(names);
    if (any_journal_of_the_base(journals, base_owner)) break;
    if (open_text_base_files(base, names) == 0) break;
    // Without the lock a build may have run during the opening, leaving old and new files mixed,
    // so the set is closed and opened afresh.
    if (!locked && (identities_of(names) != before || any_journal_of_the_base(journals, base_owner))) {
      close_text_base(base);
      continue;
    }
    opened = 1;
  }
  // Closing the descriptor releases the lock, which therefore covers the opening but not later
  // reads.
  if (lock.fd >= 0) ::close(lock.fd);
  return opened;
}

}  // namespace quaridex::textbase
