#include "tools/make/replace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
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

namespace tb = quaridex::textbase;

namespace {

constexpr std::size_t kFiles = 3;  // the text, list and index; the map of source places beside them

std::array<std::string, kFiles> targets_of(const std::string& name) {
  const TextBaseNames names = names_of_base(name);
  return {names.text_name, names.list_name, names.index_name};
}

std::string suffix_of(const std::string& temporary) {
  return temporary.substr(temporary.size() - kTemporarySuffixLength);
}

// The permissions a new file of a base or set is given: a rebuild keeps what the owner
// made of the files it replaces (a base kept 0600 stays private, its map with the source's
// path included), and a file that has no predecessor follows the one it goes with. The
// set-id bits are not carried over: no file of a base is run. The group is kept where the
// caller belongs to it (or may give any); elsewhere the new file stays in the caller's
// group with no group permissions, which were given to another group.
bool take_permissions(int fd, const std::string& target, const std::string& like) {
  struct stat old {};
  const bool replaces = (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ||
                        (!like.empty() && ::lstat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode));
  if (!replaces) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0;
  }
  mode_t mode = old.st_mode & 0777;
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  // EPERM where the caller is not of that group: not a fault of the build.
  if (made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= 0707;
  return ::fchmod(fd, mode) == 0;
}

}  // namespace

// ---- One replace's temporary files ------------------------------------------------------

FileReplace::~FileReplace() { remove_temporaries(); }

void FileReplace::end_if_signalled() {
  const int signal_number = noted_ending_signal();
  if (signal_number == 0) return;
  remove_temporaries();
  end_by_signal(signal_number);
}

bool FileReplace::write(const std::string& target, std::string_view bytes, std::string& temporary, std::string& error,
                        const SyncElsewhere& elsewhere, const std::string& like, const FreeDescriptors& free) {
  end_if_signalled();
  temporary.clear();
  std::string pattern;
  int fd = -1;
  for (;;) {
    pattern = target + std::string(kTemporaryMark) + "XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || !free || !free()) break;
  }
  if (fd < 0) {
    error = tool_message(target, "", reason("cannot create"));
    return false;
  }
  temporary = pattern;
  temporaries_.push_back(pattern);
  if (!take_permissions(fd, target, like) || !write_all(fd, bytes)) {
    error = tool_message(target, "", reason("cannot write"));
    ::close(fd);
    return false;
  }
  // Its bytes on their way to the disk while the next file is written.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  if (elsewhere) {
    elsewhere(fd, target);
  } else {
    open_.push_back({fd, target});
  }
  return true;
}

bool FileReplace::sync_all(std::string& error) {
  // The files' bytes are on their way to the disk together; once all have arrived, the
  // first sync commits what the file system holds of all of them, and the others find little
  // left to do.
  for (const Open& f : open_) {
    // Each wait is the disk's; a signal that came during one ends the build before the next.
    end_if_signalled();
    ::sync_file_range(f.fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  bool sound = true;
  for (const Open& f : open_) {
    const bool synced = ::fsync(f.fd) == 0;
    const int sync_error = errno;
    const bool closed = ::close(f.fd) == 0;
    if (sound && (!synced || !closed)) {
      if (!synced) errno = sync_error;
      error = tool_message(f.target, "", reason("cannot write"));
      sound = false;
    }
  }
  open_.clear();
  return sound;
}

bool FileReplace::put_journal_in_place(const std::string& journal_temporary, const std::string& journal,
                                       std::string& error) {
  end_if_signalled();
  if (::rename(journal_temporary.c_str(), journal.c_str()) != 0) {
    error = tool_message(journal, "", reason("cannot rename into place"));
    return false;
  }
  // From here the replace goes forward: a failure leaves the journal for the next command
  // to complete, and no temporary file may be removed.
  temporaries_.clear();
  return sync_folder(tb::folder_of(journal), error);
}

void FileReplace::remove_temporaries() {
  for (const Open& f : open_) ::close(f.fd);
  open_.clear();
  for (const std::string& t : temporaries_) ::unlink(t.c_str());
  temporaries_.clear();
}

void remove_stale_temporaries(const std::string& folder, uid_t owner,
                              const std::function<bool(std::string_view target)>& ours) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string target = temporary_target(e->d_name);
    if (target.empty() || !ours(target)) continue;
    struct stat status {};
    if (::fstatat(::dirfd(dir), e->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        tb::trusted_owner(status.st_uid, owner)) {
      ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
  }
  ::closedir(dir);
}

// ---- A base's replace --------------------------------------------------------------------

namespace {

// Temporary files that a killed build left (NAME.TXT.tmp-XXXXXX, NAME.journal.tmp-XXXXXX
// and so on).
void remove_stale_base_temporaries(const std::string& name, uid_t base_owner) {
  std::vector<std::string> targets;
  for (const std::string& t : targets_of(name)) targets.push_back(tb::last_part(t));
  targets.push_back(tb::last_part(source_map_file_name(name)));
  targets.push_back(tb::last_part(tb::journal_file_name(name)));
  remove_stale_temporaries(tb::folder_of(name), base_owner, [&](std::string_view target) {
    return std::find(targets.begin(), targets.end(), target) != targets.end();
  });
}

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

// The build's words for a step of its replace that failed: the file and the system's fault.
std::string build_fault_message(const JournalFault& fault) {
  const char* what = fault.act == JournalFault::Act::kRename   ? "cannot rename into place"
                     : fault.act == JournalFault::Act::kRemove ? "cannot remove"
                                                               : "cannot remove the journal";
  return tool_message(fault.file, "", reason(what, fault.error));
}

bool write_and_rename(const std::string& name, const BaseFiles& base, uid_t base_owner, FileReplace& replace,
                      std::string& error) {
  const std::array<std::string_view, kFiles> contents{base.text, base.list, base.index};
  const std::array<std::string, kFiles> targets = targets_of(name);
  const std::string sources = source_map_file_name(name);
  const std::string journal = tb::journal_file_name(name);
  bool old_sources = false;
  if (!old_sources_replaceable(sources, base_owner, old_sources, error)) return false;
  std::array<std::string, kFiles> suffixes;
  std::string temporary;
  for (std::size_t i = 0; i < kFiles; ++i) {
    if (!replace.write(targets[i], contents[i], temporary, error, nullptr, targets[0])) return false;
    suffixes[i] = suffix_of(temporary);
  }
  // What becomes of the map of source places: a new one renamed into place, the old one
  // removed (a build that keeps none), or nothing (none before, none now).
  std::string sources_step = old_sources ? std::string(kRemovedMark) : std::string();
  if (!base.sources.empty()) {
    if (!replace.write(sources, base.sources, temporary, error, nullptr, targets[0])) return false;
    sources_step = suffix_of(temporary);
  }
  std::string journal_temporary;
  if (!replace.write(journal, base_journal_text(suffixes, sources_step), journal_temporary, error) ||
      !replace.sync_all(error)) {
    return false;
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
  const HeldEndingSignals hold;
  if (!replace.put_journal_in_place(journal_temporary, journal, error)) return false;
  stop_if_asked("journal");
  // The steps the next command would take from the journal, taken here in the build's own
  // words; a temporary gone since it was written is lost, not renamed before.
  const JournalRun run{false,
                       [](int renames) {
                         if (renames <= 2) stop_if_asked("renamed-" + std::to_string(renames));
                       },
                       build_fault_message};
  std::string renamed;
  return carry_out_journal(base_journal_steps(tb::last_part(name), suffixes, sources_step), tb::folder_of(name),
                           journal, run, renamed, error);
}

}  // namespace

bool replace_base_files(const std::string& name, const BaseFiles& files, const LockWaiting& on_wait,
                        std::string& error) {
  const uid_t owner = owner_of_base(names_of_base(name).text_name);
  BaseLock lock;
  // A base that became a set's volume while the lock was waited for is guarded by the set's.
  for (std::string guard = tb::guarding_name(name);; guard = tb::guarding_name(name)) {
    if (!lock.take(guard, LockMode::kExclusive, owner, true, on_wait, error)) return false;
    if (tb::guarding_name(name) == guard) break;
  }
  std::vector<std::string> repaired;
  FileReplace replace;
  // A journal that may not be completed refuses the build as a fault of its files does; a
  // first build refused leaves no lock file behind either.
  bool replaced = complete_base_journals(name, owner, repaired, error);
  if (replaced) {
    remove_stale_base_temporaries(name, owner);
    replaced = write_and_rename(name, files, owner, replace, error);
  }
  if (!replaced) {
    replace.remove_temporaries();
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
