#include "tools/make/volumes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_lock.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/files.hpp"
#include "tools/base/journals.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/make/layout.hpp"
#include "tools/make/replace.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kNearOccurrences = 2000;
// The largest text a set is made from, read whole into memory: some fifty times a whole
// scripture, and a bound on an endless stream such as /dev/zero.
constexpr std::size_t kLargestVolumeSource = 256u << 20;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string reason(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

int count_words(std::string_view text, const std::set<std::string>& stopwords) {
  int words = 0;
  for (std::size_t at = tb::word_start(text, 0); at < text.size(); at = tb::word_start(text, at)) {
    const std::size_t end = tb::word_end(text, at);
    if (stopwords.empty() || stopwords.count(tb::word_key(text.substr(at, end - at))) == 0) ++words;
    at = end;
  }
  return words;
}

// ---- Signals ---------------------------------------------------------------------------

// While the temporary files are written, an ending signal is noted and acted on between two
// files: the temporaries are removed and the process ends by the signal. The renames run
// with the signals held back.
volatile sig_atomic_t ending_signal = 0;
extern "C" void note_ending_signal(int signal_number) { ending_signal = signal_number; }

struct SignalNote {
  struct sigaction previous[std::size(kEndingSignals)] = {};
  bool installed[std::size(kEndingSignals)] = {};
  struct sigaction previous_file_size {};
  bool file_size_installed = false;
  SignalNote() {
    ending_signal = 0;
    // A file beyond the size limit makes its write fail ("File too large") rather than end
    // the process with the temporaries left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    file_size_installed = ::sigaction(SIGXFSZ, &ignore, &previous_file_size) == 0;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction now {};
      if (::sigaction(kEndingSignals[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
      struct sigaction note {};
      note.sa_handler = note_ending_signal;
      sigemptyset(&note.sa_mask);
      installed[i] = ::sigaction(kEndingSignals[i], &note, &previous[i]) == 0;
    }
  }
  ~SignalNote() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
    }
    if (file_size_installed) ::sigaction(SIGXFSZ, &previous_file_size, nullptr);
  }
};

struct SignalHold {
  sigset_t previous{};
  SignalHold() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kEndingSignals) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &previous);
  }
  ~SignalHold() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

// Writes and syncs `bytes` to a new temporary file beside `target`; its path goes to
// `temporary`.
bool write_temporary(const std::string& target, std::string_view bytes, std::string& temporary, std::string& error) {
  std::string pattern = target + std::string(kTemporaryMark) + "XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = tool_message(target, "", reason("cannot create"));
    return false;
  }
  temporary = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool sound = ::fchmod(fd, 0666 & ~mask) == 0;
  while (sound && !bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    sound = put > 0;
    if (sound) bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  sound = sound && ::fsync(fd) == 0;
  if (!sound) error = tool_message(target, "", reason("cannot write"));
  if (::close(fd) != 0 && sound) {
    error = tool_message(target, "", reason("cannot write"));
    sound = false;
  }
  return sound;
}

void remove_files(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) ::unlink(p.c_str());
}

void stop_if_asked(std::string_view point) {
  const char* stop = std::getenv("QUARIDEX_BASE_TEST_STOP");
  if (stop != nullptr && point == stop) ::raise(SIGSTOP);
}

[[noreturn]] void end_by_signal(int signal_number) {
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

std::vector<VolumePiece> volume_pieces(const ReadSource& source, bool fold, const std::set<std::string>& stopwords,
                                       DecodeCounts* counts) {
  std::vector<VolumePiece> pieces;
  const DecodeCounts counted = for_each_text_line(source, fold, [&](std::string_view text, SourcePlace place) {
    VolumePiece p;
    p.occurrences = count_words(text, stopwords);
    p.blank = text.find_first_not_of(' ') == std::string_view::npos;
    p.text = std::string(text);
    p.source_line = static_cast<int>(place.line);
    p.source_column = place.column;
    p.starts_source_line = pieces.empty() || pieces.back().source_line != p.source_line;
    pieces.push_back(std::move(p));
    return true;
  });
  if (counts != nullptr) *counts = counted;
  return pieces;
}

std::vector<VolumePiece> volume_pieces(std::string_view source, bool fold, const std::set<std::string>& stopwords) {
  ReadSource read;
  std::string fault;
  if (!read_source(source, "", read, fault)) return {};
  return volume_pieces(read, fold, stopwords);
}

VolumeLimits format_volume_limits() { return {tb::kLargestFiveDigit, tb::kLargestFiveDigit, kNearOccurrences}; }

std::vector<std::size_t> cut_volumes(const std::vector<VolumePiece>& pieces, const VolumeLimits& limits) {
  std::vector<std::size_t> starts{0};
  std::size_t start = 0;
  while (start < pieces.size()) {
    // The most pieces from `start` that fit.
    std::size_t end = start;
    long long occurrences = 0;
    while (end < pieces.size() && static_cast<long long>(end - start) < limits.lines &&
           occurrences + pieces[end].occurrences <= limits.occurrences) {
      occurrences += pieces[end].occurrences;
      ++end;
    }
    if (end == pieces.size()) break;
    std::size_t cut = end;
    if (end == start) {
      cut = start + 1;  // one line beyond the limits by itself: the layout refuses it
    } else {
      // Back from the full point: after a blank line that is near; else before the last
      // source line that begins within; else (one source line fills the volume) where full.
      std::size_t blank_cut = 0;
      long long after = 0;
      for (std::size_t b = end; b > start + 1 && after <= limits.near_occurrences; --b) {
        if (pieces[b - 1].blank) {
          blank_cut = b;
          break;
        }
        after += pieces[b - 1].occurrences;
      }
      std::size_t line_cut = 0;
      for (std::size_t c = end; c > start && line_cut == 0; --c) {
        if (pieces[c].starts_source_line) line_cut = c;
      }
      cut = blank_cut != 0 ? blank_cut : line_cut != 0 ? line_cut : end;
    }
    if (cut == pieces.size()) break;
    starts.push_back(cut);
    start = cut;
  }
  return starts;
}

namespace {

// The files of volume k of the set `name`: its text, list and index, and its map of source
// places.
std::array<std::string, 4> volume_files(const std::string& name, int k) {
  const std::string volume = tb::folder_of(name) + volume_label(tb::last_part(name), k);
  const TextBaseNames files = names_of_base(volume);
  return {files.text_name, files.list_name, files.index_name, source_map_file_name(volume)};
}

// Temporaries that a killed build of the set left: of its listing, its journal or any
// volume's files. With the lock held, none belongs to a live build of the set.
void remove_stale_set_temporaries(const std::string& name, uid_t owner) {
  const std::string stem = tb::last_part(name);
  const std::string journal = tb::last_part(tb::journal_file_name(name + std::string(kVolumeListingExtension)));
  const std::string folder = tb::folder_of(name);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string target = temporary_target(e->d_name);
    if (target.empty() || (!is_set_file(stem, target) && target != journal)) continue;
    struct stat status {};
    if (::fstatat(::dirfd(dir), e->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
        tb::trusted_owner(status.st_uid, owner)) {
      ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
  }
  ::closedir(dir);
}

// The old set as its listing and its folder agree on it: the count of its volumes, after
// what interrupted replaces of it or of a volume left is completed. False with `error` when
// the listing is not the set's own or a replace cannot be completed.
bool old_volume_count(const std::string& name, uid_t owner, int& count, std::string& error) {
  const std::string listing = name + std::string(kVolumeListingExtension);
  std::string message;
  if (complete_volume_journal(listing, owner, message) == RepairResult::kFailed) {
    error = message;
    return false;
  }
  bool exists = false;
  std::string content;
  if (!read_trusted_side_file(listing, "a listing of volumes", owner, exists, content, error)) return false;
  std::vector<Volume> old_volumes;
  if (exists && !parse_volume_listing(content, listing, tb::folder_of(listing), old_volumes, error)) {
    error += '\n' + tool_message(listing, "",
                                 "not the set's own listing: the set is not replaced; remove it to build the set anew");
    return false;
  }
  for (const Volume& v : old_volumes) {
    if (complete_base_journal(v.name, owner, message) == RepairResult::kFailed) {
      error = message;
      return false;
    }
  }
  count = static_cast<int>(old_volumes.size());
  return true;
}

}  // namespace

bool replace_volume_set(const std::string& name, const std::vector<BaseFiles>& volumes,
                        const std::vector<int>& source_lines, const std::function<void()>& on_wait,
                        std::string& error) {
  const std::string listing = name + std::string(kVolumeListingExtension);
  const std::string folder = tb::folder_of(name);
  const uid_t owner = owner_of_set(listing);
  BaseLock lock;
  if (!lock.take(name, LockMode::kExclusive, owner, true, on_wait, error)) return false;
  // A first build that fails leaves no lock file behind.
  struct FirstBuildLock {
    BaseLock& lock;
    const std::string& listing;
    ~FirstBuildLock() {
      struct stat status {};
      if (lock.held() && ::lstat(listing.c_str(), &status) != 0) lock.release_and_remove();
    }
  } first_build{lock, listing};
  int old_count = 0;
  if (!old_volume_count(name, owner, old_count, error)) return false;
  const int new_count = static_cast<int>(volumes.size());
  // Only the set's own files are replaced or removed: the old volumes that the listing names
  // and the folder holds; a file of a new volume's name that the old set does not list is
  // someone else's.
  std::vector<JournalStep> removals;
  for (int k = 1; k <= std::max(old_count, new_count); ++k) {
    for (const std::string& f : volume_files(name, k)) {
      struct stat status {};
      const bool present = ::lstat(f.c_str(), &status) == 0;
      // A volume that keeps no map of source places loses the one it had.
      const bool map_dropped =
          k <= new_count && f == volume_files(name, k)[3] && volumes[static_cast<std::size_t>(k) - 1].sources.empty();
      if (present && k > old_count) {
        error =
            tool_message(f, "",
                         "exists and is not a volume of the set " + escape_name(tb::last_part(name)) + " (" +
                             escape_name(tb::last_part(listing)) + " lists " + counted(old_count, "volume", "volumes") +
                             "): not replaced; remove it, or build the set under another name");
        return false;
      }
      if (present && !may_replace_or_remove(f, owner, error)) return false;
      if (present && (k > new_count || map_dropped)) removals.push_back({false, tb::last_part(f), {}});
    }
  }
  remove_stale_set_temporaries(name, owner);
  std::vector<Volume> listed;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const std::string label = volume_label(tb::last_part(name), static_cast<int>(v) + 1);
    listed.push_back({label, folder + label, source_lines[v]});
  }

  const SignalNote note;
  std::vector<std::string> temporaries;
  std::vector<std::string> targets;
  const auto write = [&](const std::string& target, std::string_view bytes) {
    std::string temporary;
    const bool written = write_temporary(target, bytes, temporary, error);
    if (!temporary.empty()) temporaries.push_back(temporary);
    targets.push_back(target);
    if (temporaries.size() == 1) stop_if_asked("volumes-writing");
    if (ending_signal != 0) {
      remove_files(temporaries);
      end_by_signal(ending_signal);
    }
    return written;
  };
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const TextBaseNames files = names_of_base(listed[v].name);
    if (!write(files.text_name, volumes[v].text) || !write(files.list_name, volumes[v].list) ||
        !write(files.index_name, volumes[v].index) ||
        (!volumes[v].sources.empty() && !write(source_map_file_name(listed[v].name), volumes[v].sources))) {
      remove_files(temporaries);
      return false;
    }
  }
  if (!write(listing, volume_listing_text(listed))) {
    remove_files(temporaries);
    return false;
  }
  std::vector<JournalStep> steps;
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    steps.push_back({true, tb::last_part(temporaries[i]), tb::last_part(targets[i])});
  }
  steps.insert(steps.end(), removals.begin(), removals.end());
  const std::string journal = tb::journal_file_name(listing);
  std::string journal_temporary;
  if (!write_temporary(journal, volume_journal_text(steps), journal_temporary, error)) {
    if (!journal_temporary.empty()) temporaries.push_back(journal_temporary);
    remove_files(temporaries);
    return false;
  }
  const SignalHold hold;
  if (ending_signal != 0 || ::rename(journal_temporary.c_str(), journal.c_str()) != 0) {
    if (ending_signal == 0) error = tool_message(journal, "", reason("cannot rename into place"));
    temporaries.push_back(journal_temporary);
    remove_files(temporaries);
    if (ending_signal != 0) end_by_signal(ending_signal);
    return false;
  }
  // From here the replace goes forward: what is not done now the next command completes.
  if (!sync_folder(folder, error)) return false;
  stop_if_asked("volumes-journal");
  std::string done;
  if (complete_volume_journal(listing, owner, done) == RepairResult::kFailed) {
    error = done;
    return false;
  }
  return true;
}

}  // namespace quaridex::tools

namespace quaridex::tools {

int build_volume_set(const BuildRequest& request, std::ostream& err) {
  const std::string& name = request.name;
  const bool quiet = request.quiet;
  const bool fold = request.fold;
  const std::string stopword_file = request.stopwords.value_or(std::string());
  const std::vector<std::string> positional{request.source, request.name};

  std::string error;
  std::set<std::string> stopwords;
  std::string content;
  if (!stopword_file.empty()) {
    if (!read_whole_file(stopword_file, content, error, kLargestSourceBytes)) {
      err << error << '\n';
      return kExitTrouble;
    }
    stopwords = read_stopword_keys(content);
  }
  if (!read_whole_file(positional[0], content, error, kLargestVolumeSource)) {
    err << error << '\n';
    return kExitTrouble;
  }
  // A file can be gone back to; standard input and a named pipe cannot.
  struct stat source_status {};
  const bool keep_places =
      positional[0] != "-" && ::stat(positional[0].c_str(), &source_status) == 0 && S_ISREG(source_status.st_mode);
  const std::string source_file = keep_places ? absolute_path(positional[0]) : std::string();
  const std::string shown = positional[0] == "-" ? "standard input" : positional[0];
  ReadSource read;
  std::string fault;
  if (!read_source(content, request.encoding, read, fault)) {
    err << tool_message(shown, "", fault) << '\n';
    return kExitTrouble;
  }
  BuildReport report;
  report.encoding = read.encoding;
  report.encoding_assumed = read.assumed;
  DecodeCounts counts;
  const std::vector<VolumePiece> pieces = volume_pieces(read, fold, stopwords, &counts);
  report.unknown_characters = counts.unknown;
  report.folded_letters = counts.folded;
  // What a plain build says of its words, said over the whole text.
  WordNotes notes;
  for (const VolumePiece& p : pieces) {
    notes.note_line(p.text, std::any_of(p.text.begin(), p.text.end(), [](char c) { return (c & 0x80) != 0; }));
  }
  notes.fill_report(report);
  const SourceFacts facts{source_file, read.encoding, fold, content.size(), source_hash(content)};
  read = ReadSource();
  content.clear();
  content.shrink_to_fit();
  std::vector<std::size_t> starts = cut_volumes(pieces, format_volume_limits());
  starts.push_back(pieces.size());
  std::vector<BaseFiles> volumes(starts.size() - 1);
  std::vector<int> source_lines;
  long long occurrences = 0;
  for (std::size_t v = 0; v + 1 < starts.size(); ++v) {
    std::vector<std::string> lines;
    SourceMapWriter places;
    for (std::size_t p = starts[v]; p < starts[v + 1]; ++p) {
      lines.push_back(pieces[p].text);
      places.add({pieces[p].source_line, pieces[p].source_column});
      occurrences += pieces[p].occurrences;
    }
    source_lines.push_back(starts[v] < pieces.size() ? pieces[starts[v]].source_line : 1);
    const std::string label = shown + ", volume " + std::to_string(v + 1);
    if (!make_base_files(lines, stopwords, label, volumes[v], error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    if (keep_places) volumes[v].sources = places.text(facts);
  }
  const auto tell_waiting = [&] {
    if (!quiet) err << tool_message(name, "", "waiting for another command on it to finish") << std::endl;
  };
  if (!replace_volume_set(name, volumes, source_lines, tell_waiting, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  for (const std::string& warning : build_warnings(shown, report, fold)) err << warning << '\n';
  if (!quiet) {
    err << escape_name(name + std::string(kVolumeListingExtension)) << ": "
        << counted(static_cast<long>(volumes.size()), "volume", "volumes") << ", "
        << counted(static_cast<long>(pieces.size()), "line", "lines") << ", "
        << counted(static_cast<long>(occurrences), "occurrence", "occurrences") << characters_changed(report) << '\n';
  }
  return kExitSuccess;
}

}  // namespace quaridex::tools
