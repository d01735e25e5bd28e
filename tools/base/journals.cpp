/*
 * Writes the text of replace journals and finishes a replace that stopped partway. A base's
 * journal and a set's both come down to a list of JournalStep renames and removals of bare file
 * names, which carry_out_journal runs in order within one folder. A completion reads the journal,
 * parses it into steps that may name just the base's or the set's own files, checks those files,
 * and then runs the steps. The journal is unlinked last, after the folder is synced, so a run that
 * stops earlier can be repeated from it.
 */
#include "tools/base/journals.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textbase/base_guard.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// Tag i, suffix i and extension i in base_journal_steps belong together, so their orders must
// change together; a journal with its lines in another order is refused.
constexpr std::array<std::string_view, 3> kBaseJournalTags{"TXT", "LST", "IDX"};

std::string not_a_journal(const std::string& journal) {
  return tool_message(journal, "", "is not the journal of an interrupted replace: not acted on");
}

// What a replace that stopped short says: the file it could not rename or remove, and how
// it gets completed (read-only media, a folder the caller may not write).
std::string cannot_complete(const std::string& name, const std::string& file, int error) {
  return tool_message(name, "",
                      "an interrupted replace cannot be completed here (" + escape_name(tb::last_part(file)) + ": " +
                          std::strerror(error) +
                          "); any quaridex-base command on it completes it where its folder can be written");
}

std::string completed_message(const std::string& name, const std::string& renamed) {
  return tool_message(name, "",
                      "completed an interrupted replace" +
                          (renamed.empty() ? std::string() : " (renamed " + escape_name(renamed) + " into place)"));
}

// A temporary file that a journal renames into place: a regular file of a trusted owner (a
// link would put a link in the base's place), or gone, renamed before the build stopped.
bool may_rename_into_place(const std::string& temporary, uid_t base_owner, std::string& error) {
  struct stat status {};
  // lstat sees a link as a link, so it is refused below rather than followed. A failed lstat
  // passes: a temporary already gone is expected here, and any other fault is left for the rename
  // to meet.
  if (::lstat(temporary.c_str(), &status) != 0) return true;
  if (!S_ISREG(status.st_mode)) {
    error = tool_message(temporary, "", "not a regular file: not renamed into place");
    return false;
  }
  return may_replace_or_remove(temporary, base_owner, error);
}

// Every file the steps name, looked at before any is touched: a refusal changes nothing.
bool may_carry_out(const std::vector<JournalStep>& steps, const std::string& folder, uid_t base_owner,
                   std::string& error) {
  for (const JournalStep& step : steps) {
    if (step.rename) {
      if (!may_rename_into_place(folder + step.from, base_owner, error) ||
          !may_replace_or_remove(folder + step.to, base_owner, error)) {
        return false;
      }
    } else if (!may_replace_or_remove(folder + step.from, base_owner, error)) {
      return false;
    }
  }
  return true;
}

// Completes a replace from the steps of its journal, checked first and then carried out as
// the build would have, a temporary already gone taken as renamed; every failure is told as
// one that the next command where the folder can be written completes.
RepairResult complete_steps(const std::vector<JournalStep>& steps, const std::string& folder,
                            const std::string& journal, const std::string& name, uid_t base_owner,
                            std::string& message) {
  if (!may_carry_out(steps, folder, base_owner, message)) return RepairResult::kFailed;
  // The `true` is gone_was_renamed: a temporary missing now is taken as renamed by the run that
  // stopped, so its step counts as done.
  const JournalRun run{true, [](int renames) { stop_if_asked("volumes-renamed-" + std::to_string(renames)); },
                       [&](const JournalFault& fault) { return cannot_complete(name, fault.file, fault.error); }};
  std::string renamed;
  if (!carry_out_journal(steps, folder, journal, run, renamed, message)) return RepairResult::kFailed;
  message = completed_message(name, renamed);
  return RepairResult::kCompleted;
}

// A journal's text, or (`exists` false) none: a foreign journal passed over counts as none.
bool read_journal(const std::string& journal, uid_t base_owner, ForeignJournal foreign, bool& exists, std::string& text,
                  std::string& message) {
  // A passed-over journal is not opened. Without kPassedOver a foreign one goes on to
  // read_trusted_side_file like any other, and that call decides.
  if (foreign == ForeignJournal::kPassedOver && foreign_journal(journal, base_owner)) {
    exists = false;
    return true;
  }
  return read_trusted_side_file(journal, "a journal", base_owner, exists, text, message);
}

// Takes the heading, the TXT, LST and IDX lines in that order, then at most one SOURCES line, each
// ended by a newline, with nothing after. Anything else gives false with `steps` untouched. File
// names are built from `name`, never read from the journal: for the base B, "TXT a1B2c3" becomes
// the rename of B.TXT.tmp-a1B2c3 to B.TXT.
bool parse_base_journal(std::string_view text, const std::string& name, std::vector<JournalStep>& steps) {
  if (text.substr(0, kBaseJournalHeading.size()) != kBaseJournalHeading) return false;
  text.remove_prefix(kBaseJournalHeading.size());
  std::array<std::string, kBaseJournalTags.size()> suffixes;
  for (std::size_t i = 0; i < kBaseJournalTags.size(); ++i) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    const std::string tag = std::string(kBaseJournalTags[i]) + " ";
    if (line.substr(0, tag.size()) != tag || !is_temporary_suffix(line.substr(tag.size()))) return false;
    suffixes[i] = std::string(line.substr(tag.size()));
    text.remove_prefix(end + 1);
  }
  // The map of source places: renamed into place, the old one removed, or (no line) left alone.
  std::string_view sources;
  if (!text.empty()) {
    constexpr std::string_view kTag = "SOURCES ";
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || end + 1 != text.size() || text.substr(0, kTag.size()) != kTag) return false;
    sources = text.substr(kTag.size(), end - kTag.size());
    if (sources != kRemovedMark && !is_temporary_suffix(sources)) return false;
  }
  steps = base_journal_steps(tb::last_part(name), suffixes, sources);
  return true;
}

// The steps of a set's journal, each checked to name only the set's own files. False with
// `error` naming the journal and the line otherwise.
bool parse_volume_journal(std::string_view text, const std::string& journal, std::string_view stem,
                          std::vector<JournalStep>& steps, std::string& error) {
  if (text.substr(0, kVolumeJournalHeading.size()) != kVolumeJournalHeading) {
    error = not_a_journal(journal);
    return false;
  }
  text.remove_prefix(kVolumeJournalHeading.size());
  for (int number = 2; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    // Without a newline `end` is npos and this takes the rest of the text; the tests below refuse
    // such an unfinished line, so a name cut short is not acted on.
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string place = "line " + std::to_string(number);
    JournalStep step;
    std::string_view rest;
    if (line.substr(0, 7) == "RENAME ") {
      rest = line.substr(7);
      const std::size_t blank = rest.find(' ');
      step.from = std::string(rest.substr(0, blank));
      step.to = blank == std::string_view::npos ? std::string() : std::string(rest.substr(blank + 1));
      // The temporary must be one of exactly `to`: in the set KJV, KJV1.TXT.tmp-a1B2c3 may go onto
      // KJV1.TXT but not onto KJV2.TXT. temporary_target also refuses a '/' in `from`, which keeps
      // the rename in the set's folder.
      if (end == std::string_view::npos || step.to.empty() || !is_set_file(stem, step.to) ||
          temporary_target(step.from) != step.to) {
        error = tool_message(journal, place,
                             "'" + escape_name(line) + "' renames no temporary onto a file of the set " +
                                 escape_name(stem) + ": not acted on");
        return false;
      }
    } else if (line.substr(0, 7) == "REMOVE ") {
      step.rename = false;
      step.from = std::string(line.substr(7));
      // Narrower than for a rename: the listing may be replaced but not removed.
      if (end == std::string_view::npos ||
          (volume_file_number(stem, step.from) == 0 && !is_set_metadata(stem, step.from))) {
        error = tool_message(
            journal, place,
            "'" + escape_name(line) + "' removes no volume's file of the set " + escape_name(stem) + ": not acted on");
        return false;
      }
    } else {
      error = tool_message(journal, place, "'" + escape_name(line) + "' is not a line of a journal: not acted on");
      return false;
    }
    // Steps gathered before a bad line stay in `steps`, so a caller must not use them after false.
    steps.push_back(std::move(step));
  }
  return true;
}

}  // namespace

// The text that parse_base_journal reads back. A suffix is the six characters after the mark,
// without the mark. `sources` is a suffix for a new map, kRemovedMark for an old map to be
// removed, or empty, which writes no line and leaves the map alone.
std::string base_journal_text(const std::array<std::string, 3>& suffixes, const std::string& sources) {
  std::string text(kBaseJournalHeading);
  for (std::size_t i = 0; i < kBaseJournalTags.size(); ++i) {
    text += std::string(kBaseJournalTags[i]) + " " + suffixes[i] + "\n";
  }
  if (!sources.empty()) text += "SOURCES " + sources + "\n";
  return text;
}

// Keeps the order of `steps`, which is the order a completion runs them in. One line that
// parse_volume_journal refuses makes it refuse the whole journal.
std::string volume_journal_text(const std::vector<JournalStep>& steps) {
  std::string text(kVolumeJournalHeading);
  for (const JournalStep& step : steps) {
    text += step.rename ? "RENAME " + step.from + ' ' + step.to + '\n' : "REMOVE " + step.from + '\n';
  }
  return text;
}

// `name` must be bare, since carry_out_journal puts the folder in front. The map of source places
// comes last, so it is renamed or removed after the base's three files.
std::vector<JournalStep> base_journal_steps(const std::string& name, const std::array<std::string, 3>& suffixes,
                                            std::string_view sources) {
  const std::string_view extensions[] = {tb::kTextExtension, tb::kListExtension, tb::kIndexExtension};
  std::vector<JournalStep> steps;
  for (std::size_t i = 0; i < suffixes.size(); ++i) {
    const std::string target = name + std::string(extensions[i]);
    steps.push_back({true, target + std::string(kTemporaryMark) + suffixes[i], target});
  }
  const std::string map = source_map_file_name(name);
  if (sources == kRemovedMark) {
    steps.push_back({false, map, {}});
  } else if (!sources.empty()) {
    steps.push_back({true, map + std::string(kTemporaryMark) + std::string(sources), map});
  }
  return steps;
}

// Stops at the first fault, with the earlier steps done and the journal still there. `folder` is
// joined straight onto each name, so it must be empty or end in '/'. `renamed` is added to, not
// cleared. A file to be removed that is already gone is no fault, so removals can be run again.
bool carry_out_journal(const std::vector<JournalStep>& steps, const std::string& folder, const std::string& journal,
                       const JournalRun& run, std::string& renamed, std::string& error) {
  int renames = 0;
  for (const JournalStep& step : steps) {
    const std::string from = folder + step.from;
    if (step.rename) {
      const std::string to = folder + step.to;
      // Just the renames made in this run are listed in `renamed` and counted for after_rename;
      // one taken as made earlier is passed over silently.
      if (::rename(from.c_str(), to.c_str()) == 0) {
        renamed += (renamed.empty() ? "" : ", ") + step.to;
        if (run.after_rename) run.after_rename(++renames);
      } else if (errno != ENOENT || !run.gone_was_renamed) {
        // Copied at once, as building the message may change errno.
        const int fault = errno;
        error = run.fault_message({JournalFault::Act::kRename, to, fault});
        return false;
      }
    } else if (::unlink(from.c_str()) != 0 && errno != ENOENT) {
      const int fault = errno;
      error = run.fault_message({JournalFault::Act::kRemove, from, fault});
      return false;
    }
  }
  // The renames made lasting before the journal that would redo them goes.
  if (!sync_folder(folder, error)) return false;
  // Unlike a step's file, a journal already gone is a fault here: ENOENT is not passed over.
  if (::unlink(journal.c_str()) != 0) {
    const int fault = errno;
    error = run.fault_message({JournalFault::Act::kRemoveJournal, journal, fault});
    return false;
  }
  return true;
}

// `message` holds the fault on kFailed and the notice on kCompleted. A journal that does not parse
// is left in place with no file touched, so a later call meets it again.
RepairResult complete_base_journal(const std::string& name, uid_t base_owner, std::string& message,
                                   ForeignJournal foreign) {
  const std::string journal = tb::journal_file_name(name);
  bool exists = false;
  std::string text;
  if (!read_journal(journal, base_owner, foreign, exists, text, message)) return RepairResult::kFailed;
  if (!exists) return RepairResult::kNothingToRepair;
  std::vector<JournalStep> steps;
  if (!parse_base_journal(text, name, steps)) {
    message = not_a_journal(journal);
    return RepairResult::kFailed;
  }
  return complete_steps(steps, tb::folder_of(name), journal, name, base_owner, message);
}

RepairResult complete_volume_journal(const std::string& listing, uid_t base_owner, std::string& message,
                                     ForeignJournal foreign) {
  const std::string journal = tb::journal_file_name(listing);
  bool exists = false;
  std::string text;
  if (!read_journal(journal, base_owner, foreign, exists, text, message)) return RepairResult::kFailed;
  if (!exists) return RepairResult::kNothingToRepair;
  std::string stem = tb::last_part(listing);
  // Cuts the extension by length alone, so `listing` must end in it: "KJV.volumes" gives "KJV".
  // The min keeps a shorter name from wrapping the unsigned subtraction; it gives an empty stem.
  stem.resize(stem.size() - std::min(stem.size(), tb::kVolumeListingExtension.size()));
  std::vector<JournalStep> steps;
  if (!parse_volume_journal(text, journal, stem, steps, message)) return RepairResult::kFailed;
  return complete_steps(steps, tb::folder_of(listing), journal, listing, base_owner, message);
}

// Asks just whether an entry of that name is there, so a link or a foreign journal counts as
// pending too; journal_awaits_read is the test that leaves foreign ones out.
bool base_journals_pending(const std::string& name) {
  struct stat status {};
  for (const std::string& journal : base_journal_files(name)) {
    if (::lstat(journal.c_str(), &status) == 0) return true;
  }
  return false;
}

// A volume's files may be named by its own journal or by its set's, so both are given; a base
// outside a set has one.
std::vector<std::string> base_journal_files(const std::string& name) {
  std::vector<std::string> journals{tb::journal_file_name(name)};
  const std::string set = tb::set_of_volume(name);
  if (!set.empty()) journals.push_back(tb::journal_file_name(set + std::string(tb::kVolumeListingExtension)));
  return journals;
}

// False also for a journal that is not there, so false alone does not mean there is one to read.
bool foreign_journal(const std::string& journal, uid_t base_owner) {
  struct stat status {};
  // Root's journal may be a real one: root may rebuild any user's base.
  return ::lstat(journal.c_str(), &status) == 0 && status.st_uid != 0 && !tb::trusted_owner(status.st_uid, base_owner);
}

bool journal_awaits_read(const std::string& journal, uid_t base_owner) {
  struct stat status {};
  return ::lstat(journal.c_str(), &status) == 0 && !foreign_journal(journal, base_owner);
}

std::string passed_over_message(const std::string& journal, uid_t base_owner) {
  return tool_message(
      journal, "",
      owner_text(tb::file_owner(journal), base_owner) + ": not a journal of a build of the base's, passed over");
}

// The set's journal goes first, and a failure there returns before the base's own is looked at. A
// notice already pushed stays when the base's journal then fails, so `notices` is worth telling
// even on false.
bool complete_base_journals(const std::string& name, uid_t base_owner, std::vector<std::string>& notices,
                            std::string& error, ForeignJournal foreign) {
  const std::string set = tb::set_of_volume(name);
  std::string message;
  if (!set.empty()) {
    const RepairResult r =
        complete_volume_journal(set + std::string(tb::kVolumeListingExtension), base_owner, message, foreign);
    if (r == RepairResult::kFailed) {
      error = message;
      return false;
    }
    if (r == RepairResult::kCompleted) notices.push_back(message);
  }
  const RepairResult r = complete_base_journal(name, base_owner, message, foreign);
  if (r == RepairResult::kFailed) {
    error = message;
    return false;
  }
  if (r == RepairResult::kCompleted) notices.push_back(message);
  return true;
}

bool sync_folder(const std::string& folder, std::string& error) {
  // An empty folder is the current one, as for a base named without a folder; open would fail on
  // an empty path.
  const std::string path = folder.empty() ? "." : folder;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  // Made before the close, which could overwrite the errno of the failed open or fsync.
  if (!synced) error = tool_message(path, "", reason("cannot sync the folder"));
  if (fd >= 0) ::close(fd);
  return synced;
}

}  // namespace quaridex::tools
