#pragma once
// What keeps a reader from seeing a base half replaced, and the files beside a base that
// do it.
//
// A build of the base NAME writes its new files as temporaries, then, holding an exclusive
// lock on NAME.lock, records their renames in the journal NAME.journal, renames them into
// place and removes the journal. A set of volumes NAME (the listing NAME.volumes and the
// volumes NAME1, NAME2, ...) is replaced the same way, with the journal NAME.volumes.journal;
// a volume is guarded by its set's lock, so that a build of the volume by its own name and
// a build of its set follow each other. The lock file stays in place once made.
//
// A reader takes the same lock shared while it opens the files, and no longer: it then
// opens either every old file or every new one, and reads what it opened. Only the base's
// owner may open the lock file; other readers go without it. A journal in place means
// the files are not one whole base until the replace is completed. Where no lock can be
// had, a reader compares the identities of the files before and after it opened them.
//
// Every file beside a base (listing, journal, lock, namecont) is hostile input: it is
// opened only when it is a regular file, never through a symbolic link, and never so that
// the open could wait on a named pipe.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/text_base.hpp"

namespace quaridex::textbase {

inline constexpr std::string_view kLockExtension = ".lock";
inline constexpr std::string_view kJournalExtension = ".journal";
inline constexpr std::string_view kVolumeListingExtension = ".volumes";

// The NAME of the base whose text file is `text_file` (NAME.TXT, the extension in any
// case); `text_file` as it stands when it has no such extension.
std::string base_name_of_text_file(const std::string& text_file);

// NAME.lock and NAME.journal. For a set, NAME is its name and the journal is the listing's:
// journal_file_name("dir/KJV.volumes") is dir/KJV.volumes.journal.
std::string lock_file_name(const std::string& name);
std::string journal_file_name(const std::string& name);

// The folder part of a path with its slash ("dir/" for dir/KJV); empty for a bare name.
std::string folder_of(const std::string& path);
// The last part of a path, after its last slash.
std::string last_part(const std::string& path);

// The set whose volume the base NAME is by its name: dir/KJV for dir/KJV3 when a file
// dir/KJV.volumes exists (of whatever kind; it is judged when it is read). The number is
// the whole run of digits at the end of the name, or a shorter run without a leading zero;
// empty when no such listing exists.
std::string set_of_volume(const std::string& name);

// The name whose lock guards the base NAME: its set's, for a volume; NAME itself otherwise.
std::string guarding_name(const std::string& name);

// What was found at a path beside a base, looked at without following a symbolic link.
enum class SideFileKind { kAbsent, kRegular, kLink, kFolder, kPipe, kDevice, kSocket, kUnreadable };

struct SideFile {
  SideFileKind kind = SideFileKind::kAbsent;
  int fd = -1;      // open read only, for kRegular; the caller closes it
  uid_t owner = 0;  // for every kind but kAbsent and kUnreadable
  int error = 0;    // errno, for kUnreadable
};

// Looks at `path` and opens it read only when it is a regular file: not through a symbolic
// link, without waiting on a named pipe, never a terminal. A file swapped for another kind
// between the look and the open counts as what the open found.
SideFile open_side_file(const std::string& path);

// Opens `path` read only when it is a regular file, through symbolic links as a name the
// user gave is, without waiting on a named pipe; -1 otherwise (errno says why: EINVAL for
// a file that is not a regular one).
int open_regular_file(const std::string& path);

// What a kind is, for a message: "a symbolic link", "a named pipe", "a folder", ...
std::string_view side_file_kind_text(SideFileKind kind);

// The owner of `path` (not followed through a symbolic link), or -1 when there is none.
uid_t file_owner(const std::string& path);

// True when a file beside a base owned by `owner` may be acted on: the caller's own, or the
// base owner's (`base_owner`, -1 when the base has no files yet).
bool trusted_owner(uid_t owner, uid_t base_owner);

// A file as it stands at a path, enough to tell whether it was replaced: a rename puts
// another file (another inode, a new change time) in its place.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identity_of(const std::string& path);  // follows links, as an open does

// Opens the three files of `names` into `base` so that they are one whole base: under a shared lock of
// the base's guarding name where the lock file can be opened (read only; nothing is
// created or written), else by comparing the files' identities before and after. A journal
// in place (the base's own, or its set's for a volume) is a failed open, and so is a lock
// that stays held by a build for `patience_ms`. Returns 1 with the three files open, else 0
// with none open (the base's names are then those of `names` when an open was tried).
// `before_waiting`, when given, is called once before the first pause for a build, so that
// the caller can show what it has drawn while it waits; never when nothing holds the base.
int open_whole_text_base(TextBase& base, const TextBaseNames& names, int patience_ms,
                         const std::function<void()>& before_waiting = {});

}  // namespace quaridex::textbase
