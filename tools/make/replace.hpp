#pragma once
// The files of a base replaced as a whole, or not at all: its text, list and index, and the
// map of its lines' places in the source (tools/base/source_map.hpp) when it keeps one.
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

#include "tools/base/journals.hpp"
#include "tools/make/layout.hpp"

namespace quaridex::tools {

// Replaces NAME.TXT, NAME.LST and NAME.IDX by `files`, and NAME.sources by its map of
// source places (removing the old map when it has none), under the
// exclusive lock of NAME's guarding name (its set's, for a volume), after completing what an
// interrupted replace left and removing temporaries of killed builds. `on_wait` is called
// once, before blocking, when another command on the base holds the lock. Returns true when
// the new base is in place; false with `error` (tool name, file and fault) when it is not,
// and then the old base is as it was and no temporary file is left.
bool replace_base_files(const std::string& name, const BaseFiles& files, const std::function<void()>& on_wait,
                        std::string& error);

// Completes the replace that a build killed between its renames left half done (its set's
// too, for a volume), under the exclusive lock. Cheap when there is nothing to repair (one
// look for each journal). With kCompleted, `message` says what was done ("quaridex-base:
// NAME: completed an interrupted replace (...)"); with kFailed why it was not.
RepairResult repair_interrupted_replace(const std::string& name, std::string& message);

}  // namespace quaridex::tools
