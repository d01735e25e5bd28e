#pragma once
// The three files of a base replaced as a whole, or not at all.
//
// A build of NAME takes an advisory lock on NAME.lock (beside the base) before its first
// temporary file and holds it until after its last rename, so builds of one base follow
// each other. The new files are written and synced as NAME.TXT.tmp-XXXXXX and so on; then a
// journal, NAME.journal, records the three temporary names and is synced before the first
// rename. The renames follow, the folder is synced and the journal removed. A build killed
// between two renames leaves the journal behind: the next command on the base completes
// the renames (repair_interrupted_replace) before it reads anything, so a base is always
// either the old one or the new one, whole.
//
// While the temporary files exist, SIGINT, SIGTERM and SIGHUP remove them before the
// process ends by the signal (a signal that was ignored when the build began stays
// ignored); SIGXFSZ makes the write fail with "File too large". The renames themselves run
// with those signals held back.
//
// For the project's tests only: QUARIDEX_BASE_TEST_STOP set to "written" (the temporary
// files written, no journal yet), "journal" (the journal in place, no rename yet),
// "renamed-1" or "renamed-2" (after the first or second rename) makes the build stop
// itself with SIGSTOP at that point, so a test can kill it or let it go on.
#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace quaridex::tools {

// The NAME of the base whose text file is `text_file` (NAME.TXT, the extension in any
// case), for a command that has resolved a base's names; `text_file` as it stands when it
// has no such extension.
std::string base_name_of_text_file(const std::string& text_file);

// NAME.lock and NAME.journal: the base name with the suffix appended.
std::string lock_file_name(const std::string& name);
std::string journal_file_name(const std::string& name);

// Replaces NAME.TXT, NAME.LST and NAME.IDX by `contents` (in that order). `on_wait` is
// called once, before blocking, when another build of the base holds the lock. Returns
// true when the new base is in place; false with `error` (tool name, file and fault) when
// it is not, and then the old base is as it was and no temporary file is left.
bool replace_base_files(const std::string& name, const std::array<std::string_view, 3>& contents,
                        const std::function<void()>& on_wait, std::string& error);

enum class RepairResult {
  kNothingToRepair,  // no journal beside the base
  kCompleted,        // an interrupted replace was found and completed
  kFailed,           // a journal was found and the replace could not be completed
};

// Completes the replace that a build killed between its renames left half done. Cheap when
// there is nothing to repair (one stat of NAME.journal). With kCompleted, `message` says
// what was done ("quaridex-base: NAME: completed an interrupted replace: ..."); with
// kFailed it says why the base cannot be used as it stands. Every command that reads a
// base calls this first with the base's name (NAME of NAME.TXT).
RepairResult repair_interrupted_replace(const std::string& name, std::string& message);

}  // namespace quaridex::tools
