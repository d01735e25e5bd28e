#pragma once
// Files replaced as a whole, or not at all: a base's text, list and index, and the map of
// its lines' places in the source (tools/base/source_map.hpp) when it keeps one; or every
// file of a set of volumes and its listing (tools/make/volumes.hpp). One FileReplace writes
// the temporaries of either and puts its journal in place; the steps the journal records are
// then carried out by carry_out_journal (tools/base/journals.hpp), as the next command
// completes them after a build that stopped between two.
//
// A build of NAME takes the exclusive lock of the base (tools/base/base_lock.hpp) before its
// first temporary file and holds it until after its last rename, so builds of one base
// follow each other and no reader opens the base between two renames. The new files are written and synced as
// NAME.TXT.tmp-XXXXXX and so on; then a journal, NAME.journal, records the temporary names (and a removal of an old map
// of source places) and is synced before the first rename. The renames follow, the folder is synced and the journal
// removed. A build killed between two renames leaves the journal behind: the next command on the base completes the
// renames (repair_interrupted_replace) before it reads anything, so a base is always either the old one or the new one,
// whole.
//
// While the temporary files exist, SIGINT, SIGTERM and SIGHUP remove them before the
// process ends by the signal (a signal that was ignored when the build began stays
// ignored); SIGXFSZ makes the write fail with "File too large". The renames themselves run
// with those signals held back, and a signal that came meanwhile ends the process once they
// are done (tools/base/ending_signals.hpp).
//
// For the project's tests only: QUARIDEX_BASE_TEST_STOP set to "written" (the temporary
// files written, no journal yet), "journal" (the journal in place, no rename yet),
// "renamed-1" or "renamed-2" (after the first or second rename) makes the build stop
// itself with SIGSTOP at that point, so a test can kill it or let it go on.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/base_lock.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/journals.hpp"
#include "tools/make/layout.hpp"

namespace quaridex::tools {

// The new files of one replace, before the journal that names them is in place: each
// written beside its target as TARGET.tmp-XXXXXX, all synced, then the journal renamed into
// place and the folder synced. While it lives the ending signals are noted (NotedEndingSignals),
// and each write acts on one noted so far: the temporaries removed, the process ends by it.
// Until the journal is in place, a failure, a signal or the end of the FileReplace removes
// every temporary it made, and the old files are as they were; from then on the replace
// goes forward, and what the caller does not finish the next command completes from the
// journal. REQUIRES: the lock of the files' base or set is held exclusive.
class FileReplace {
 public:
  // Takes a file written and open, to sync and close it and to tell a failure of either.
  using SyncElsewhere = std::function<void(int fd, const std::string& target)>;

  FileReplace() = default;
  ~FileReplace();
  FileReplace(const FileReplace&) = delete;
  FileReplace& operator=(const FileReplace&) = delete;

  // Gives back descriptors held elsewhere (files handed to a SyncElsewhere, not yet closed)
  // when none is left for a new file: true when it closed some, so that the create is tried
  // again; false when it held none.
  using FreeDescriptors = std::function<bool()>;

  // Writes `bytes` to a new temporary beside `target` (its path to `temporary`, empty when
  // none was made) and starts its write to the disk. The file is synced by sync_all, or
  // handed to `elsewhere` when given. The new file takes the permissions and, where the
  // caller may give it, the group of the file it replaces: `target` when it is a regular
  // file, else `like` when that is one (the base's or set's file it goes with), else those
  // of a new file under the umask. When no descriptor is left for it, `free` (when given)
  // is asked for some first. False with `error` ("cannot create", "cannot write").
  bool write(const std::string& target, std::string_view bytes, std::string& temporary, std::string& error,
             const SyncElsewhere& elsewhere = nullptr, const std::string& like = {},
             const FreeDescriptors& free = nullptr);

  // Every file written and not handed elsewhere on the disk, and closed. False with
  // `error` for the first that is not.
  bool sync_all(std::string& error);

  // Renames the temporary `journal_temporary` (written and synced here) to `journal` and
  // syncs the folder: from then on no temporary is removed. REQUIRES: the ending signals
  // held (HeldEndingSignals) for this and the renames that follow; one noted before is acted
  // on first. False with `error` when the journal is not in place, or the folder's sync failed.
  bool put_journal_in_place(const std::string& journal_temporary, const std::string& journal, std::string& error);

  // Removes the temporaries (none once the journal is in place), the files open closed
  // first. Done at the end in any case; a caller that must do it before other clean-up
  // calls it.
  void remove_temporaries();

  // Acts on an ending signal noted so far: the temporaries removed, the process ends by it.
  // Called by the thread that holds the replace wherever a long step of a build looks at the
  // signal (each write does too). REQUIRES: the journal not yet in place.
  void end_if_signalled();

 private:
  struct Open {
    int fd;
    std::string target;
  };

  NotedEndingSignals signals_;
  std::vector<std::string> temporaries_;
  std::vector<Open> open_;
};

// Removes the temporary files (F.tmp-XXXXXX) in the folder `folder` ("" the current one)
// whose target F `ours` says is one of the replace's: with the lock held, they are what
// killed builds left. Only regular files of a trusted owner are removed.
void remove_stale_temporaries(const std::string& folder, uid_t owner,
                              const std::function<bool(std::string_view target)>& ours);

// Replaces NAME.TXT, NAME.LST and NAME.IDX by `files`, and NAME.sources by its map of
// source places (removing the old map when it has none), under the
// exclusive lock of NAME's guarding name (its set's, for a volume), after completing what an
// interrupted replace left and removing temporaries of killed builds. `on_wait` is called
// as the lock is waited for, while another command on the base holds it (BaseLock::take). Returns true when
// the new base is in place; false with `error` (tool name, file and fault) when it is not,
// and then the old base is as it was and no temporary file is left.
bool replace_base_files(const std::string& name, const BaseFiles& files, const LockWaiting& on_wait,
                        std::string& error);

// Completes the replace that a build killed between its renames left half done (its set's
// too, for a volume), under the exclusive lock. Cheap when there is nothing to repair (one
// look for each journal). With kCompleted, `message` says what was done ("quaridex-base:
// NAME: completed an interrupted replace (...)"); with kFailed why it was not.
RepairResult repair_interrupted_replace(const std::string& name, std::string& message);

}  // namespace quaridex::tools
