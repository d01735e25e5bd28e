#pragma once
// A command that reads a base, a volume or a set sees it whole: the old one or the new one,
// never some files of each, and never a replace left half done.
//
// It takes the shared lock of the base's guarding name (tools/base/base_lock.hpp) before it
// resolves the name, and holds it while it opens every file it may read
// (tools/base/held_files.hpp); it then lets go of it and reads the files it opened, so that a
// build, which needs the lock exclusive for its renames, waits for it only that long. A read
// that finds the lock held by a build says so and waits. A journal in place is completed
// first under the exclusive lock: for a set its own, then each volume's; for a volume its
// set's, then its own. Where no lock can be had (read-only media, a folder the caller may not
// write, a lock file only the base's owner may open), what it opened counts only when no
// journal is in place and every name still gives the file it opened; else it opens again.
// Where it may not have every file open at once (a low limit on descriptors), it holds the
// lock through its read instead, or, with no lock, runs into memory and counts its output
// only when its files are the ones that were there before.
#include <functional>
#include <iosfwd>
#include <string>

#include "tools/base/volume_set.hpp"
#include "tools/cli/options.hpp"

namespace quaridex::tools {

using TargetRead = std::function<int(const QueryTarget& target, std::ostream& out, std::ostream& err)>;

// Runs `read` over what NAME stands for and returns its status; messages of its own (a
// completed replace, a wait, a refused lock, listing or journal) go to `err`, and a failure
// of its own returns kExitTrouble without running `read`.
// With `selection`, only the volumes of the texts it names (select_texts) are held and read;
// a selection that cannot be made is a failure of its own.
int read_target(const std::string& name, std::ostream& out, std::ostream& err, const TargetRead& read,
                const TextSelection& selection = {});

// The selection of --texts LIST where it was given (every text where not). False with the
// message and the usage line written to `err` when LIST is not one.
bool read_texts_option(const Arguments& given, const Subcommand& command, TextSelection& texts, std::ostream& err);

}  // namespace quaridex::tools
