#include "tools/base/reading.hpp"

#include <malloc.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <sstream>
#include <vector>

#include "textbase/base_guard.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/base_lock.hpp"
#include "tools/base/files.hpp"
#include "tools/base/held_files.hpp"
#include "tools/base/journals.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// How often a read without a lock is tried before it gives up on a base that keeps changing.
constexpr int kAttempts = 5;
// How often a journal is completed before the read gives up: each round follows a build
// that was killed again.
constexpr int kRepairRounds = 5;

// What a NAME stands for, as far as its lock and its journals go.
struct Guarded {
  std::string name;     // as given, for messages
  std::string listing;  // a set's listing, else empty
  std::string base;     // a base's name (NAME of its NAME.TXT), else empty
  std::string guard;    // whose lock it takes
  uid_t owner = static_cast<uid_t>(-1);
};

Guarded guarded_of(const std::string& name) {
  Guarded g;
  g.name = name;
  g.listing = volume_listing_for(name);
  if (!g.listing.empty()) {
    g.guard = set_name_of_listing(g.listing);
    g.owner = owner_of_set(g.listing);
  } else {
    const std::string text = resolve_base_names(name).text_name;
    g.base = tb::base_name_of_text_file(text);
    g.guard = tb::guarding_name(g.base);
    g.owner = owner_of_base(text);
  }
  return g;
}

// A journal of the set's own, which is completed before the listing is read.
bool set_journal_pending(const Guarded& g) {
  return !g.listing.empty() && journal_awaits_read(tb::journal_file_name(g.listing), g.owner);
}

// Every journal a read of the target looks for.
std::vector<std::string> journals_of(const Guarded& g, const QueryTarget& target) {
  if (g.listing.empty()) return base_journal_files(g.base);
  std::vector<std::string> journals{tb::journal_file_name(g.listing)};
  for (const Volume& v : target.volumes) journals.push_back(tb::journal_file_name(v.name));
  return journals;
}

// Any journal that says the files are not one whole base or set now.
bool journal_pending(const Guarded& g, const QueryTarget& target) {
  if (set_journal_pending(g)) return true;
  for (const std::string& journal : journals_of(g, target)) {
    if (journal_awaits_read(journal, g.owner)) return true;
  }
  return false;
}

// Completes every journal of what `g` stands for. REQUIRES: the lock held exclusive.
bool complete_journals(const Guarded& g, std::ostream& err, std::string& error) {
  std::vector<std::string> notices;
  bool sound = true;
  if (g.listing.empty()) {
    sound = complete_base_journals(g.base, g.owner, notices, error, ForeignJournal::kPassedOver);
  } else {
    std::string message;
    const RepairResult r = complete_volume_journal(g.listing, g.owner, message, ForeignJournal::kPassedOver);
    if (r == RepairResult::kCompleted) notices.push_back(message);
    sound = r != RepairResult::kFailed;
    if (!sound) error = message;
    QueryTarget target;
    if (sound && (sound = resolve_query_target(g.name, target, error))) {
      for (const Volume& v : target.volumes) {
        const RepairResult rv = complete_base_journal(v.name, g.owner, message, ForeignJournal::kPassedOver);
        if (rv == RepairResult::kCompleted) notices.push_back(message);
        if (rv == RepairResult::kFailed) {
          error = message;
          sound = false;
          break;
        }
      }
    }
  }
  for (const std::string& n : notices) err << n << '\n';
  return sound;
}

enum class Hold {
  kReady,           // resolved, with the lock or without one to be had
  kFailed,          // the message written
  kPendingUnlocked  // a journal in place and no lock to complete it under
};

// Takes the shared lock, completes what interrupted replaces left and resolves the name.
Hold hold(const Guarded& g, BaseLock& lock, QueryTarget& target, std::ostream& err) {
  const auto tell_waiting = [&](const LockWait& wait) {
    err << tool_message(g.name, "", wait.told("a build of it to finish")) << std::endl;
  };
  std::string error;
  // The lock file is made only beside a base of the caller's own that exists: never for a
  // name that names nothing, never in another user's name.
  const bool may_create = g.owner == ::geteuid();
  if (!lock.take(g.guard, LockMode::kShared, g.owner, may_create, tell_waiting, error)) {
    err << error << '\n';
    return Hold::kFailed;
  }
  for (int round = 0;; ++round) {
    if (!set_journal_pending(g)) {
      if (!resolve_query_target(g.name, target, error)) {
        err << error << '\n';
        return Hold::kFailed;
      }
      if (!journal_pending(g, target)) return Hold::kReady;
    }
    if (!lock.held()) return Hold::kPendingUnlocked;
    const auto tell_repair_wait = [&](const LockWait& wait) {
      err << tool_message(g.name, "", wait.told("other commands on it to finish, to complete an interrupted replace"))
          << std::endl;
    };
    if (round == kRepairRounds || !lock.change(LockMode::kExclusive, tell_repair_wait, error) ||
        !complete_journals(g, err, error) || !lock.change(LockMode::kShared, tell_waiting, error)) {
      if (round == kRepairRounds) error = tool_message(g.name, "", "an interrupted replace keeps coming back");
      err << error << '\n';
      return Hold::kFailed;
    }
  }
}

void pause_briefly() {
  const timespec pause{0, 100 * 1000000L};
  ::nanosleep(&pause, nullptr);
}

// Every file a read of the target may open, as it stands.
std::vector<tb::FileIdentity> identities_of(const Guarded& g, const QueryTarget& target) {
  std::vector<tb::FileIdentity> identities;
  if (!g.listing.empty()) identities.push_back(tb::identity_of(g.listing));
  for (const Volume& v : target.volumes) {
    const TextBaseNames names = resolve_base_names(v.name);
    for (const std::string* f : {&names.text_name, &names.list_name, &names.index_name})
      identities.push_back(tb::identity_of(*f));
  }
  return identities;
}

// Every file a read of the target may open: each volume's three files and its map of source
// places beside its text file, and a set's table of its texts' metadata.
std::vector<HeldFiles::Wanted> files_of(const QueryTarget& target) {
  std::vector<HeldFiles::Wanted> wanted;
  if (target.is_set) wanted.push_back({metadata_file_name(set_name_of_listing(target.listing)), true});
  for (const Volume& v : target.volumes) {
    const TextBaseNames names = resolve_base_names(v.name);
    for (const std::string* f : {&names.text_name, &names.list_name, &names.index_name}) wanted.push_back({*f});
    std::string stem = names.text_name;
    if (stem.size() > tb::kTextExtension.size()) stem.resize(stem.size() - tb::kTextExtension.size());
    wanted.push_back({source_map_file_name(stem), true});
  }
  return wanted;
}

}  // namespace

int read_target(const std::string& name, std::ostream& out, std::ostream& err, const TargetRead& read,
                const TextSelection& selection) {
  // What a reader frees is kept for its next volume or row to take: handed back to the
  // system it would be faulted in again page by page, which costs more than the memory does.
  // Blocks up to 32 MiB come from the heap for the same reason.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const Guarded g = guarded_of(name);
  bool foreign_told = false;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    BaseLock lock;
    QueryTarget target;
    // The listing as it stood before it was read: a listing replaced between the two is a
    // changed set.
    const tb::FileIdentity listing_before = g.listing.empty() ? tb::FileIdentity{} : tb::identity_of(g.listing);
    const Hold held = hold(g, lock, target, err);
    if (held == Hold::kFailed) return kExitTrouble;
    if (held == Hold::kPendingUnlocked) {
      // A build may be between its renames: its journal goes once it is done.
      if (attempt + 1 < kAttempts) {
        pause_briefly();
        continue;
      }
      err << tool_message(name, "",
                          "a replace of it was interrupted and cannot be completed without its lock (" +
                              lock.unavailable() + "); a quaridex-base command of its owner completes it")
          << '\n';
      return kExitTrouble;
    }
    std::string selected;
    if (!select_texts(target, selection, name, selected)) {
      err << selected << '\n';
      return kExitTrouble;
    }
    // Another user's file in a journal's place is said once and read past.
    for (const std::string& journal : journals_of(g, target)) {
      if (!foreign_told && foreign_journal(journal, g.owner)) err << passed_over_message(journal, g.owner) << '\n';
    }
    foreign_told = true;
    // The files opened, the base is let go of: a build waits for this read only while it
    // opens them.
    HeldFiles files;
    const bool holding = files.hold(files_of(target));
    if (lock.held()) {
      if (holding) lock.release();
      const ReadingHeldFiles scope(files);
      return read(target, out, err);
    }
    if (holding) {
      // Without a lock, what was opened counts only when it is what the names give now and no
      // replace is under way: else a build renamed some of them meanwhile.
      if (!journal_pending(g, target) && files.still_named() &&
          (g.listing.empty() || tb::identity_of(g.listing) == listing_before)) {
        const ReadingHeldFiles scope(files);
        return read(target, out, err);
      }
      pause_briefly();
      continue;
    }
    std::vector<tb::FileIdentity> before = identities_of(g, target);
    if (!g.listing.empty()) before.front() = listing_before;
    std::ostringstream read_out, read_err;
    const int status = read(target, read_out, read_err);
    if (!journal_pending(g, target) && identities_of(g, target) == before) {
      out << read_out.str();
      err << read_err.str();
      return status;
    }
  }
  err << tool_message(name, "", "changed each time it was read (a build is replacing it): try again") << '\n';
  return kExitTrouble;
}

bool read_texts_option(const Arguments& given, const Subcommand& command, TextSelection& texts, std::ostream& err) {
  const std::string* list = given.value("--texts");
  std::string error;
  if (list != nullptr && !parse_text_selection(*list, texts, error)) {
    usage_error(command, needs_message(option_named(command, "--texts")), err);
    return false;
  }
  // Every --where given counts, each a condition the texts must meet.
  for (const auto& [option, value] : given.options) {
    if (option != "--where") continue;
    FieldCondition condition;
    if (!parse_condition(value, condition)) {
      usage_error(command, needs_message(option_named(command, "--where")), err);
      return false;
    }
    texts.where.push_back(std::move(condition));
  }
  return true;
}

}  // namespace quaridex::tools
