#pragma once
// The journals of a replace: what a build is about to rename, written and synced before its
// first rename, removed after its last. A build killed between leaves the journal, and the
// next command on the base completes the renames before it reads anything.
//
// A base's journal NAME.journal:   a set's journal NAME.volumes.journal:
//   quaridex-base replace            quaridex-base volumes
//   TXT XXXXXX                       RENAME TEMPORARY TARGET
//   LST XXXXXX                       ...
//   IDX XXXXXX                       REMOVE FILE
//   SOURCES XXXXXX                   ...
// the X's being the suffixes of the temporaries of NAME.TXT, NAME.LST, NAME.IDX and
// NAME.sources; the SOURCES line is left out when the base keeps no map and had none, and
// is "SOURCES -" when the old map is to be removed. A set's
// names are bare names of its own files (tools/base/file_names.hpp). A journal is acted on
// only when all of it is sound and every file it names may be acted on (a regular file of
// the caller or of the base's owner, tools/base/side_files.hpp); otherwise nothing is
// changed and the message names the journal and the line.
#include <sys/types.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

enum class RepairResult {
  kNothingToRepair,  // no journal
  kCompleted,        // an interrupted replace was found and completed
  kFailed,           // a journal was found and the replace was not completed
};

inline constexpr std::string_view kBaseJournalHeading = "quaridex-base replace\n";
inline constexpr std::string_view kVolumeJournalHeading = "quaridex-base volumes\n";

inline constexpr std::string_view kRemovedMark = "-";

// The journal of a replace of NAME.TXT, NAME.LST and NAME.IDX by temporaries with these
// suffixes, and of NAME.sources by the temporary with `sources` (kRemovedMark: the map is
// removed; empty: left alone).
std::string base_journal_text(const std::array<std::string, 3>& suffixes, const std::string& sources = {});

// One line of a set's journal: a rename of `from` to `to`, or (rename false) the removal of
// `from`; bare file names.
struct JournalStep {
  bool rename = true;
  std::string from;
  std::string to;
};
std::string volume_journal_text(const std::vector<JournalStep>& steps);

// The steps of a replace of the base NAME (a bare name): NAME.TXT, NAME.LST and NAME.IDX
// renamed from the temporaries with `suffixes`, then NAME.sources renamed from the one with
// `sources`, or removed (kRemovedMark), or left alone (empty). The order they are done in.
std::vector<JournalStep> base_journal_steps(const std::string& name, const std::array<std::string, 3>& suffixes,
                                            std::string_view sources);

// What stopped a replace's steps: the rename onto `file`, the removal of `file`, or the
// removal of the journal `file` (paths as the steps' folder makes them), with its errno.
struct JournalFault {
  enum class Act { kRename, kRemove, kRemoveJournal };
  Act act = Act::kRename;
  std::string file;
  int error = 0;
};

// How the steps of a journal are carried out, by the build that wrote them or by the next
// command completing them.
struct JournalRun {
  // A temporary already gone when its rename comes was renamed before the replace stopped
  // (true), or is a fault (false, for the build that has just written it).
  bool gone_was_renamed = true;
  // Called after each rename done, with the count so far: the tests' stopping points.
  std::function<void(int renames)> after_rename;
  // The caller's words for a step that failed.
  std::function<std::string(const JournalFault&)> fault_message;
};

// Carries out `steps` in `folder` in order, then syncs the folder and removes `journal`:
// the replace is then whole. A removal of a file already gone is passed over. `renamed`
// lists the targets renamed (", " between). REQUIRES: the lock of the files' base or set is
// held exclusive. False with `error` at the first failure (`run.fault_message`'s words, or
// the folder's sync's); the steps done before it stand, and the journal stays for the next
// command to complete.
bool carry_out_journal(const std::vector<JournalStep>& steps, const std::string& folder, const std::string& journal,
                       const JournalRun& run, std::string& renamed, std::string& error);

// What is done with a journal that no build of the base can have written (foreign_journal):
// a build refuses it, since it would rename its own over it; a read passes over it, the
// files it reads being whole.
enum class ForeignJournal { kRefused, kPassedOver };

// Completes the replace that the journal of base NAME records. REQUIRES: the base's lock is
// held exclusive. With kCompleted `message` says what was done ("quaridex-base: NAME:
// completed an interrupted replace (renamed NAME.LST, NAME.IDX into place)"); with kFailed
// why it was not. A foreign journal passed over is kNothingToRepair.
RepairResult complete_base_journal(const std::string& name, uid_t base_owner, std::string& message,
                                   ForeignJournal foreign = ForeignJournal::kRefused);

// The same for the set whose listing is `listing` (dir/NAME.volumes).
RepairResult complete_volume_journal(const std::string& listing, uid_t base_owner, std::string& message,
                                     ForeignJournal foreign = ForeignJournal::kRefused);

// True when a journal of the base NAME is in place: its own, or its set's for a volume.
bool base_journals_pending(const std::string& name);

// The journals of the base NAME: its own, and for a volume its set's.
std::vector<std::string> base_journal_files(const std::string& name);

// True when the file at `journal` (not followed) is owned by neither the caller, nor the
// base's owner `base_owner`, nor root: only a build of the owner's or root's writes a
// journal, so this one was put there by another user (a shared folder lets any user make
// files in it).
bool foreign_journal(const std::string& journal, uid_t base_owner);

// True when something is at `journal` that a read completes, or refuses, before it reads:
// anything but a foreign journal.
bool journal_awaits_read(const std::string& journal, uid_t base_owner);

// What a read says of the foreign journal it passes over: "quaridex-base: S.journal: owned
// by user 4242, neither you (user 1000): not a journal of a build of the base's, passed
// over".
std::string passed_over_message(const std::string& journal, uid_t base_owner);

// Completes what an interrupted replace of the base NAME left, and for a volume first what
// one of its set left. REQUIRES: the lock of NAME's guarding name is held exclusive. Each
// completion's message goes to `notices`; false with `error` when one cannot be completed.
bool complete_base_journals(const std::string& name, uid_t base_owner, std::vector<std::string>& notices,
                            std::string& error, ForeignJournal foreign = ForeignJournal::kRefused);

// Syncs a folder ("" the current one). False with `error` when it cannot.
bool sync_folder(const std::string& folder, std::string& error);

}  // namespace quaridex::tools
