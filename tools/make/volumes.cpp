#include "tools/make/volumes.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_lock.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/files.hpp"
#include "tools/base/journals.hpp"
#include "tools/base/metadata.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/base/threads.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/make/corpus.hpp"
#include "tools/make/layout.hpp"
#include "tools/make/replace.hpp"
#include "tools/text/encodings.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kNearOccurrences = 2000;
// The source is read in pieces of this size, twice (see build_volume_set).
constexpr std::size_t kReadPiece = 1u << 20;

// The words of a line that the index holds, stop words left out. With `notes`, the line's
// words of 14 letters or more, and those that letters outside A-Z split, are noted: only a
// line with a byte above 127 can hold a split word.
int count_words(std::string_view text, const std::set<std::string>& stopwords, WordNotes* notes = nullptr) {
  int words = 0;
  tb::for_each_word(text, [&](std::size_t start, std::size_t length) {
    const std::string_view word = text.substr(start, length);
    if (notes != nullptr && length >= static_cast<std::size_t>(tb::kKeyLetters)) notes->note_long_word(word);
    if (stopwords.empty() || stopwords.count(tb::word_key(word)) == 0) ++words;
  });
  if (notes != nullptr) notes->note_line(text);
  if (notes != nullptr && std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) {
    notes->note_split_words(text);
  }
  return words;
}

// The most threads that sync written files at once.
constexpr int kMostSyncThreads = 4;

// Syncs and closes `fd`, whose bytes are written; the message for `target` where either
// fails, else empty.
std::string sync_and_close(int fd, const std::string& target) {
  const bool synced = ::fsync(fd) == 0;
  const int sync_error = errno;
  const bool closed = ::close(fd) == 0;
  if (synced && closed) return {};
  if (!synced) errno = sync_error;
  return tool_message(target, "", reason("cannot write"));
}

// Written files synced and closed on threads of their own while the next are written: a
// sync waits for the disk, and syncs side by side share the file system's commits. At most
// kMostWaiting files are open for it at once, fewer once the process has run out of
// descriptors with that many open (free_descriptors). With no thread of its own (one job,
// or none to be had) or no descriptor to spare, each file is synced as it is given, on the
// caller's thread.
class BackgroundSyncs {
 public:
  explicit BackgroundSyncs(int threads) : wanted_(static_cast<std::size_t>(std::max(threads, 0))) {}
  BackgroundSyncs(const BackgroundSyncs&) = delete;
  BackgroundSyncs& operator=(const BackgroundSyncs&) = delete;
  ~BackgroundSyncs() {
    {
      std::unique_lock<std::mutex> held(lock_);
      changed_.wait(held, [&] { return waiting_.empty() && busy_ == 0; });
      stopping_ = true;
    }
    changed_.notify_all();
    // threads_, the last member, is joined first.
  }

  // Takes `fd`, its bytes written, to be synced and closed; `target` names it in a failure.
  void add(int fd, const std::string& target) {
    std::unique_lock<std::mutex> held(lock_);
    if (!started_) {
      started_ = true;
      start_threads(threads_, wanted_, [this](std::size_t) { sync_files(); });
    }
    if (threads_.size() == 0 || most_waiting_ == 0) {
      held.unlock();
      std::string failed = sync_and_close(fd, target);
      held.lock();
      if (!failed.empty() && failure_.empty()) failure_ = std::move(failed);
      return;
    }
    // On an ending signal the file joins the others beyond the limit: the caller ends the
    // build next.
    wait_unless_signalled(held, [&] { return waiting_.size() + busy_ < most_waiting_; });
    waiting_.push_back({fd, target});
    changed_.notify_all();
  }

  // Called when a new file could not be created for want of descriptors: waits until every
  // file given so far is closed, and from then on holds fewer open than it held now, so
  // that a file can be created beside them (none, and the files are synced as they come,
  // where it held only one). False when it holds none and has closed none since it was
  // last called: the descriptors are not its to free; false too on an ending signal, which
  // the caller acts on.
  bool free_descriptors() {
    std::unique_lock<std::mutex> held(lock_);
    const std::size_t holding = waiting_.size() + busy_;
    if (holding == 0) {
      // The files it held may have been closed between the caller's failed create and now:
      // then the create is tried once more, and only a create that fails with no file
      // closed since is the caller's to report.
      const bool closed_since = closed_ != closed_when_freed_;
      closed_when_freed_ = closed_;
      return closed_since;
    }
    closed_when_freed_ = closed_;
    most_waiting_ = std::min(most_waiting_, holding - 1);
    return wait_unless_signalled(held, [&] { return waiting_.empty() && busy_ == 0; });
  }

  // Waits for every file given so far; false with `error` for the first whose sync or close
  // failed, or with `error` empty on an ending signal, which the caller acts on. Running out
  // of memory on a syncing thread is thrown here.
  bool wait_all(std::string& error) {
    std::unique_lock<std::mutex> held(lock_);
    if (!wait_unless_signalled(held, [&] { return waiting_.empty() && busy_ == 0; })) return false;
    if (lost_) std::rethrow_exception(std::exchange(lost_, nullptr));
    if (failure_.empty()) return true;
    error = failure_;
    return false;
  }

 private:
  static constexpr std::size_t kMostWaiting = 32;
  // A handler cannot wake a waiting thread, so a wait for the disk looks for a signal this often.
  static constexpr std::chrono::milliseconds kLookForSignals{50};

  // Waits until `ready`; false, at once, when an ending signal is noted first: a sync takes
  // as long as the disk does, and the syncs of a build that ends no longer matter.
  template <typename Ready>
  bool wait_unless_signalled(std::unique_lock<std::mutex>& held, Ready ready) {
    while (!ready()) {
      if (noted_ending_signal() != 0) return false;
      changed_.wait_for(held, kLookForSignals);
    }
    return true;
  }

  void sync_files() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
      changed_.wait(held, [&] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      const auto [fd, target] = waiting_.front();
      waiting_.pop_front();
      ++busy_;
      held.unlock();
      std::string failed;
      std::exception_ptr lost;
      try {
        failed = sync_and_close(fd, target);
      } catch (...) {
        lost = std::current_exception();
      }
      held.lock();
      if (!failed.empty() && failure_.empty()) failure_ = std::move(failed);
      if (lost && !lost_) lost_ = lost;
      --busy_;
      ++closed_;
      changed_.notify_all();
    }
  }

  std::size_t wanted_;
  std::size_t most_waiting_ = kMostWaiting;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::pair<int, std::string>> waiting_;
  std::size_t busy_ = 0;
  std::size_t closed_ = 0;             // files synced and closed on the threads, in all
  std::size_t closed_when_freed_ = 0;  // of them, when free_descriptors last looked
  bool started_ = false;
  bool stopping_ = false;
  std::string failure_;
  std::exception_ptr lost_;
  ThreadGroup threads_;
};

}  // namespace

std::vector<VolumePiece> volume_pieces(const ReadSource& source, bool fold, const std::set<std::string>& stopwords,
                                       DecodeCounts* counts) {
  std::vector<VolumePiece> pieces;
  const DecodeCounts counted = for_each_text_line(source, fold, [&](std::string_view text, SourcePlace place) {
    VolumePiece p;
    p.occurrences = count_words(text, stopwords);
    p.blank = text.find_first_not_of(' ') == std::string_view::npos;
    p.text = std::string(text);
    p.source_line = place.line;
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

VolumeCutter::VolumeCutter(const VolumeLimits& limits, Full full) : limits_(limits), full_(std::move(full)) {}

bool VolumeCutter::add(VolumePiece piece) {
  pending_.push_back(std::move(piece));
  for (;;) {
    // The most pieces from the volume's start that fit.
    while (fit_ < pending_.size() && static_cast<long long>(fit_) < limits_.lines &&
           occurrences_ + pending_[fit_].occurrences <= limits_.occurrences) {
      occurrences_ += pending_[fit_].occurrences;
      ++fit_;
    }
    if (fit_ == pending_.size()) return true;
    const std::size_t end = fit_;
    std::size_t cut = end;
    if (end == 0) {
      cut = 1;  // one line beyond the limits by itself: the layout refuses it
    } else {
      // Back from the full point: after a blank line that is near; else before the last
      // source line that begins within; else (one source line fills the volume) where full.
      std::size_t blank_cut = 0;
      long long after = 0;
      for (std::size_t b = end; b > 1 && after <= limits_.near_occurrences; --b) {
        if (pending_[b - 1].blank) {
          blank_cut = b;
          break;
        }
        after += pending_[b - 1].occurrences;
      }
      std::size_t line_cut = 0;
      for (std::size_t c = end; c > 0 && line_cut == 0; --c) {
        if (pending_[c].starts_source_line) line_cut = c;
      }
      cut = blank_cut != 0 ? blank_cut : line_cut != 0 ? line_cut : end;
    }
    std::vector<VolumePiece> volume(std::make_move_iterator(pending_.begin()),
                                    std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(cut)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(cut));
    fit_ = 0;
    occurrences_ = 0;
    ++volumes_;
    if (!full_(volume)) return false;
  }
}

bool VolumeCutter::finish() {
  if (!pending_.empty() || volumes_ == 0) {
    ++volumes_;
    return full_(pending_);
  }
  return true;
}

std::vector<std::size_t> cut_volumes(const std::vector<VolumePiece>& pieces, const VolumeLimits& limits) {
  std::vector<std::size_t> starts;
  std::size_t handed = 0;
  VolumeCutter cutter(limits, [&](const std::vector<VolumePiece>& volume) {
    starts.push_back(handed);
    handed += volume.size();
    return true;
  });
  for (const VolumePiece& p : pieces) cutter.add(p);
  cutter.finish();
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
  remove_stale_temporaries(tb::folder_of(name), owner,
                           [&](std::string_view target) { return is_set_file(stem, target) || target == journal; });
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
  if (!read_trusted_side_file(listing, "a listing of volumes", owner, exists, content, error, kLargestListing)) {
    return false;
  }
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

namespace {

// The replace of a set whose volumes come one after another: the lock taken and the old set
// looked at before the first volume, each volume's temporary files written as it comes, the
// listing and the journal after the last. Until the journal is in place the old set stands,
// and a writer left unfinished removes its temporaries.
class VolumeSetWriter {
 public:
  // `jobs` threads in all: the caller's and those that sync its files.
  explicit VolumeSetWriter(int jobs)
      : syncs_(std::make_unique<BackgroundSyncs>(std::min(jobs - 1, kMostSyncThreads))) {}
  VolumeSetWriter(const VolumeSetWriter&) = delete;
  VolumeSetWriter& operator=(const VolumeSetWriter&) = delete;

  bool begin(const std::string& name, const LockWaiting& on_wait, std::string& error) {
    name_ = name;
    listing_ = name + std::string(kVolumeListingExtension);
    folder_ = tb::folder_of(name);
    owner_ = owner_of_set(listing_);
    if (!lock_.take(name, LockMode::kExclusive, owner_, true, on_wait, error)) return false;
    if (!old_volume_count(name, owner_, old_count_, error)) return false;
    remove_stale_set_temporaries(name, owner_);
    replace_.emplace();
    return true;
  }

  // Volume k, the next, whose first line is the source's line `source_line`; in a set of
  // texts, of the text `text`, whose line `text_line` it starts at.
  bool add(const BaseFiles& files, std::int64_t source_line, const std::string& text, std::int64_t text_line,
           std::string& error) {
    const int k = count() + 1;
    // Only the set's own files are replaced or removed: the old volumes that the listing
    // names and the folder holds; a file of a new volume's name that the old set does not
    // list is someone else's.
    const std::array<std::string, 4> paths = volume_files(name_, k);
    for (const std::string& f : paths) {
      struct stat status {};
      if (::lstat(f.c_str(), &status) != 0) continue;
      if (k > old_count_) {
        error = tool_message(f, "",
                             "exists and is not a volume of the set " + escape_name(tb::last_part(name_)) + " (" +
                                 escape_name(tb::last_part(listing_)) + " lists " +
                                 counted(old_count_, "volume", "volumes") +
                                 "): not replaced; remove it, or build the set under another name");
        return false;
      }
      if (!may_replace_or_remove(f, owner_, error)) return false;
      // A volume that keeps no map of source places loses the one it had.
      if (f == paths[3] && files.sources.empty()) removals_.push_back({false, tb::last_part(f), {}});
    }
    const std::string label = volume_label(tb::last_part(name_), k);
    listed_.push_back({label, folder_ + label, source_line, text, text_line});
    const TextBaseNames names = names_of_base(listed_.back().name);
    const bool written =
        write(names.text_name, files.text, error) && write(names.list_name, files.list, error) &&
        write(names.index_name, files.index, error) &&
        (files.sources.empty() || write(source_map_file_name(listed_.back().name), files.sources, error));
    if (written) stop_if_asked("volumes-volume-" + std::to_string(k));
    return written;
  }

  int count() const { return static_cast<int>(listed_.size()); }

  // Acts on an ending signal noted so far: the temporaries removed, the process ends by it.
  // For the build's long steps between two writes, on the thread that writes.
  void end_if_signalled() {
    if (replace_) replace_->end_if_signalled();
  }

  // The set's table of its texts' metadata: written with it, or, without one, the old
  // set's removed with the old set.
  void keep_metadata(std::optional<std::string> content) { metadata_ = std::move(content); }

  // The listing and the journal, then the renames.
  bool finish(std::string& error) {
    const std::string metadata = metadata_file_name(name_);
    if (metadata_) {
      if (!write(metadata, *metadata_, error)) return false;
    } else {
      struct stat status {};
      if (::lstat(metadata.c_str(), &status) == 0) {
        if (!may_replace_or_remove(metadata, owner_, error)) return false;
        removals_.push_back({false, tb::last_part(metadata), {}});
      }
    }
    for (int k = count() + 1; k <= old_count_; ++k) {
      for (const std::string& f : volume_files(name_, k)) {
        struct stat status {};
        if (::lstat(f.c_str(), &status) != 0) continue;
        if (!may_replace_or_remove(f, owner_, error)) return false;
        removals_.push_back({false, tb::last_part(f), {}});
      }
    }
    if (!write(listing_, volume_listing_text(listed_), error)) return false;
    // Every new file on the disk before the journal that names them is.
    if (!syncs_->wait_all(error)) {
      end_if_signalled();
      return false;
    }
    std::vector<JournalStep> steps = renames_;
    steps.insert(steps.end(), removals_.begin(), removals_.end());
    const std::string journal = tb::journal_file_name(listing_);
    std::string journal_temporary;
    if (!replace_->write(journal, volume_journal_text(steps), journal_temporary, error) || !replace_->sync_all(error)) {
      return false;
    }
    const HeldEndingSignals hold;
    // From here the replace goes forward: what is not done now the next command completes.
    if (!replace_->put_journal_in_place(journal_temporary, journal, error)) return false;
    stop_if_asked("volumes-journal");
    std::string done;
    if (complete_volume_journal(listing_, owner_, done) == RepairResult::kFailed) {
      error = done;
      return false;
    }
    // The set is whole: an ending signal that came during the renames ends the process now.
    replace_.reset();
    return true;
  }

  ~VolumeSetWriter() {
    syncs_.reset();  // no file left open when its temporary is removed
    if (replace_) replace_->remove_temporaries();
    // A first build that fails leaves no lock file behind.
    struct stat status {};
    if (lock_.held() && ::lstat(listing_.c_str(), &status) != 0) lock_.release_and_remove();
  }

 private:
  bool write(const std::string& target, std::string_view bytes, std::string& error) {
    std::string temporary;
    // Every file of the set follows its listing where it replaces none.
    const bool written = replace_->write(
        target, bytes, temporary, error, [this](int fd, const std::string& file) { syncs_->add(fd, file); }, listing_,
        [this] { return syncs_->free_descriptors(); });
    // A wait for the disk that a signal cut short is no fault of the file.
    end_if_signalled();
    if (written) renames_.push_back({true, tb::last_part(temporary), tb::last_part(target)});
    if (!temporary.empty() && ++temporaries_ == 1) stop_if_asked("volumes-writing");
    return written;
  }

  std::string name_, listing_, folder_;
  std::optional<std::string> metadata_;
  uid_t owner_ = 0;
  BaseLock lock_;
  int old_count_ = 0;
  std::optional<FileReplace> replace_;
  std::vector<Volume> listed_;
  std::vector<JournalStep> renames_;  // of the temporaries written, in order
  std::vector<JournalStep> removals_;
  int temporaries_ = 0;
  std::unique_ptr<BackgroundSyncs> syncs_;
};

// Reads up to `size` bytes into `buffer`, as many as come before the end; false with
// `error` on a read that fails.
bool read_piece(int fd, char* buffer, std::size_t size, std::size_t& got, const std::string& shown,
                std::string& error) {
  got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = tool_message(shown, "", reason("cannot read"));
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The largest source a set is built from: as much as kLargestVolumes full bases' sources.
constexpr std::uint64_t kLargestSetSource = static_cast<std::uint64_t>(kLargestVolumes) * kLargestSourceBytes;

// What the first reading of a source found.
struct SurveyedSource {
  SourceSurvey survey;
  std::string hash;
  int spool = -1;  // the copy of a stream, to be read again; -1 for a file
};

// How many bytes of the next piece to read: a whole piece, or what is left of `limit`.
std::size_t piece_size(std::uint64_t read_so_far, std::uint64_t limit) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, limit - std::min(read_so_far, limit)));
}

// The first reading: the survey, the hash, a stream's copy, and the faults of a source that
// is converted (found by decoding it, the text thrown away). No more than `limit` bytes are
// read: a file is read as far as it was when the build opened it.
bool survey_source(int fd, bool stream, std::uint64_t limit, const BuildRequest& request, const std::string& shown,
                   SurveyedSource& surveyed, std::string& error) {
  if (stream) {
    std::string pattern = request.name + std::string(kVolumeListingExtension) + std::string(kTemporaryMark) + "XXXXXX";
    surveyed.spool = ::mkstemp(pattern.data());
    if (surveyed.spool < 0) {
      error = tool_message(pattern, "", reason("cannot create"));
      return false;
    }
    // Unnamed at once: a build that is killed leaves nothing of it.
    ::unlink(pattern.c_str());
  }
  // A copy beyond the file size limit makes its write fail rather than end the process.
  const IgnoredFileSizeSignal file_size;
  const std::string spool_shown = request.name + std::string(kVolumeListingExtension) + std::string(kTemporaryMark);
  std::vector<char> buffer(kReadPiece);
  SourceHashing hashing;
  std::unique_ptr<SourceDecoder> check;
  std::string fault;
  std::string scratch;
  for (;;) {
    std::size_t got = 0;
    const std::size_t wanted = piece_size(surveyed.survey.bytes(), limit);
    if (!read_piece(fd, buffer.data(), wanted, got, shown, error)) return false;
    const std::string_view piece(buffer.data(), got);
    if (surveyed.survey.bytes() + got > kLargestSetSource) {
      error = tool_message(
          shown, "", "too large: it goes on past " + with_commas(static_cast<long>(kLargestSetSource)) + " bytes");
      return false;
    }
    surveyed.survey.add(piece);
    if (surveyed.survey.longest_run() > kLongestSourceLine) {
      error = tool_message(shown, "",
                           "a line goes on past " + with_commas(static_cast<long>(kLongestSourceLine)) +
                               " bytes without a line end: too long for build --volumes");
      return false;
    }
    hashing.add(piece);
    if (surveyed.spool >= 0 && !write_all(surveyed.spool, piece)) {
      error = tool_message(shown, "", reason("cannot copy it to the temporary file " + spool_shown + "XXXXXX"));
      return false;
    }
    const bool last = got < wanted || surveyed.survey.bytes() == limit;
    if (!check && fault.empty() && decided_early_as_converted(surveyed.survey.head(), request.encoding)) {
      ReadSource decided;
      if (decide_source(surveyed.survey, request.encoding, decided, fault)) {
        check = std::make_unique<SourceDecoder>(decided, request.encoding, surveyed.survey.head());
      }
    }
    if (check) {
      scratch.clear();
      if (!check->decode(piece, last, scratch, fault)) check.reset();
    }
    if (last) break;
  }
  if (!fault.empty()) {
    error = tool_message(shown, "", fault);
    return false;
  }
  surveyed.hash = hashing.value();
  return true;
}

}  // namespace

namespace {

// How many volumes are laid out at once: --jobs, but no more than kMostLaidOut, as each holds
// its text and its files (about 15 MB at the most) until its turn to be written comes; and one
// at a time under a limit on the address space, which the threads' stacks would use up.
constexpr int kMostLaidOut = 6;
constexpr rlim_t kRoomForThreads = rlim_t{1} << 30;

int volumes_laid_out_at_once(int jobs) {
  struct rlimit space {};
  if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && space.rlim_cur < kRoomForThreads) {
    return 1;
  }
  return std::clamp(jobs, 1, kMostLaidOut);
}

}  // namespace

namespace {

// The set NAME built from `texts` in order, each in volumes of its own; texts without names
// make a set without texts (a lone SOURCE given with --volumes).
int build_set(const BuildRequest& request, const std::vector<CorpusText>& texts, std::ostream& err) {
  const std::string& name = request.name;
  const bool quiet = request.quiet;
  const bool fold = request.fold;
  const std::string stopword_file = request.stopwords.value_or(std::string());
  const bool of_texts = !texts.empty() && !texts.front().name.empty();

  std::string error;
  std::set<std::string> stopwords;
  if (!stopword_file.empty()) {
    const auto tell_pipe_wait = [&] {
      if (!quiet) err << tool_message(stopword_file, "", kWaitingForAPipesWriter) << std::endl;
    };
    if (!read_stopword_file(stopword_file, kLargestSourceBytes, stopwords, error, tell_pipe_wait)) {
      err << error << '\n';
      return kExitTrouble;
    }
  }

  // The texts' metadata, read and checked before anything is written: each line names a text
  // of the set.
  std::optional<std::string> metadata;
  if (request.metadata) {
    std::string content;
    TextMetadata table;
    if (!read_whole_file(*request.metadata, content, error, kLargestMetadata) ||
        !parse_metadata(content, *request.metadata, table, error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    for (const auto& [text, values] : table.values) {
      bool known = false;
      for (const CorpusText& t : texts) known = known || t.name == text;
      if (!known) {
        err << tool_message(*request.metadata, "", "'" + escape_name(text) + "' names no text of the set") << '\n';
        return kExitTrouble;
      }
    }
    metadata = std::move(content);
  }

  const auto tell_waiting = [&](const LockWait& wait) {
    if (!quiet) err << tool_message(name, "", wait.told("another command on it to finish")) << std::endl;
  };
  VolumeSetWriter writer(request.jobs);
  writer.keep_metadata(metadata);
  bool begun = false;

  // What the closing line says of every text, and each text's warnings, said once the set is whole.
  BuildReport total;
  std::vector<std::string> warnings;
  long lines = 0;
  long long occurrences = 0;
  bool refused = false;
  // Each full volume is laid out on a thread of its own, up to --jobs of them at once, and
  // written in the set's order as its turn comes: the set is the same for any number of jobs,
  // and at most that many volumes are held at once. A volume keeps what it is laid out from
  // until it is laid out, wherever that is done: where no thread can be had, it is laid out
  // here and now, from the same texts. The volumes of one text may still be laid out while
  // the next text is read, so each keeps its own text's facts.
  struct LayingOut {
    std::vector<std::string> texts;
    SourceMapWriter places;
    std::string label;
    bool made = false;
    std::string error;
    BaseFiles files;
    std::int64_t first_line = 1;
    std::string text;
    std::int64_t text_line = 1;
    std::shared_ptr<const SourceFacts> facts;  // null where no map of source places is kept
    std::exception_ptr lost;                   // running out of memory on its thread, thrown in its turn
    ThreadGroup thread;
  };
  const auto lay_out = [&stopwords](LayingOut& volume) {
    try {
      volume.made = make_base_files(volume.texts, stopwords, volume.label, volume.files, volume.error);
      volume.texts = {};
      if (volume.made && volume.facts) volume.files.sources = volume.places.text(*volume.facts);
    } catch (...) {
      volume.lost = std::current_exception();
    }
  };
  std::deque<std::unique_ptr<LayingOut>> laying_out;
  const int at_once = volumes_laid_out_at_once(request.jobs);
  const auto write_next = [&] {
    const std::unique_ptr<LayingOut> done = std::move(laying_out.front());
    laying_out.pop_front();
    join_threads(done->thread);
    // A layout that a signal cut short is no volume.
    writer.end_if_signalled();
    if (done->lost) std::rethrow_exception(done->lost);
    if (!done->made) {
      error = done->error;
      refused = true;
      return false;
    }
    if (!writer.add(done->files, done->first_line, done->text, done->text_line, error)) {
      refused = true;
      return false;
    }
    return true;
  };

  for (const CorpusText& text_given : texts) {
    const std::string& source_path = text_given.path;
    const bool standard_input = source_path == "-";
    const std::string shown = standard_input ? "standard input" : source_path;
    const int fd = open_named_input(source_path, [&] {
      if (!quiet) err << tool_message(source_path, "", kWaitingForAPipesWriter) << std::endl;
    });
    if (fd < 0) {
      err << tool_message(shown, "", reason("cannot open")) << '\n';
      return kExitTrouble;
    }
    struct Close {
      int fd;
      bool ours;
      ~Close() {
        if (ours && fd >= 0) ::close(fd);
      }
    };
    const Close source_closed{fd, !standard_input};
    // A file can be gone back to; standard input and a named pipe cannot.
    struct stat opened {};
    const bool stream = ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode);
    const bool keep_places = !stream && source_can_be_read_again(source_path, opened);
    const std::string source_file = keep_places ? absolute_path(source_path) : std::string();

    SurveyedSource surveyed;
    // A file that grows while it is read (a log still written to) is built as it was when the
    // build began, as a plain build maps it: what is added meanwhile is left for the next
    // build. Refusing it would make a live log impossible to build from, and following it
    // would take bytes the first reading never checked.
    stop_if_asked("source-opened");
    // A file that shows no size (as /proc's do) is read to its end, as a plain build reads it.
    const std::uint64_t limit = stream || opened.st_size <= 0 ? std::numeric_limits<std::uint64_t>::max()
                                                              : static_cast<std::uint64_t>(opened.st_size);
    const bool surveyed_whole = survey_source(fd, stream, limit, request, shown, surveyed, error);
    const Close spool_closed{surveyed.spool, true};
    if (!surveyed_whole) {
      err << error << '\n';
      return kExitTrouble;
    }
    ReadSource read;
    std::string fault;
    if (!decide_source(surveyed.survey, request.encoding, read, fault)) {
      err << tool_message(shown, "", fault) << '\n';
      return kExitTrouble;
    }
    const int again = stream ? surveyed.spool : fd;
    if (::lseek(again, 0, SEEK_SET) != 0) {
      err << tool_message(shown, "", reason("cannot read it again")) << '\n';
      return kExitTrouble;
    }
    const std::uint64_t source_size = surveyed.survey.bytes();
    const auto facts = keep_places ? std::make_shared<const SourceFacts>(
                                         SourceFacts{source_file, read.encoding, fold, source_size, surveyed.hash})
                                   : nullptr;

    // The lock is taken once the first source is known to be one that can be built.
    if (!begun && !writer.begin(name, tell_waiting, error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    begun = true;

    BuildReport report;
    report.encoding = read.encoding;
    report.encoding_assumed = read.assumed;
    // What a plain build says of its words, said over the whole text.
    WordNotes notes;
    long text_lines = 0;  // of this text, handed to its volumes or cut
    long text_occurrences = 0;
    std::int64_t text_lines_handed = 0;
    std::int64_t last_source_line = 0;
    const auto volume_full = [&](std::vector<VolumePiece>& volume) {
      const int k = writer.count() + static_cast<int>(laying_out.size()) + 1;
      if (k > kLargestVolumes) {
        error = tool_message(shown, "", "too large: more than " + with_commas(kLargestVolumes) + " volumes");
        refused = true;
        return false;
      }
      auto next = std::make_unique<LayingOut>();
      next->texts.reserve(volume.size());
      for (VolumePiece& p : volume) {
        next->places.add({p.source_line, p.source_column});
        occurrences += p.occurrences;
        next->texts.push_back(std::move(p.text));
      }
      next->first_line = volume.empty() ? 1 : volume.front().source_line;
      next->text = text_given.name;
      next->text_line = text_lines_handed + 1;
      next->facts = facts;
      text_lines_handed += static_cast<std::int64_t>(volume.size());
      volume.clear();
      next->label = shown + ", volume " + std::to_string(k);
      LayingOut& mine = *next;
      laying_out.push_back(std::move(next));
      if (at_once <= 1 || start_threads(mine.thread, 1, [&lay_out, &mine](std::size_t) { lay_out(mine); }) == 0) {
        lay_out(mine);
      }
      while (static_cast<int>(laying_out.size()) >= at_once) {
        if (!write_next()) return false;
      }
      return true;
    };
    VolumeCutter cutter(format_volume_limits(), volume_full);
    bool wrapped_seen = false;
    TextLineFeed feed(read, fold, [&](std::string_view text, SourcePlace place) {
      // A single source line can be 16 MB, laid out in one call: each of its lines looks.
      writer.end_if_signalled();
      VolumePiece p;
      p.occurrences = count_words(text, stopwords, &notes);
      text_occurrences += p.occurrences;
      p.blank = text.find_first_not_of(' ') == std::string_view::npos;
      p.text = std::string(text);
      p.source_line = place.line;
      p.source_column = place.column;
      p.starts_source_line = text_lines == 0 || last_source_line != p.source_line;
      if (!p.starts_source_line && !wrapped_seen) {
        wrapped_seen = true;
        stop_if_asked("line-wrapped");
      }
      last_source_line = p.source_line;
      ++text_lines;
      return cutter.add(std::move(p));
    });

    // The second reading: decoded, cut into lines and volumes, each volume written when full.
    SourceDecoder decoder(read, request.encoding, surveyed.survey.head());
    std::vector<char> buffer(kReadPiece);
    std::string text;
    SourceHashing hashing;
    std::uint64_t given = 0;
    bool going = true;
    while (going) {
      std::size_t got = 0;
      const std::size_t wanted = piece_size(given, source_size);
      if (!read_piece(again, buffer.data(), wanted, got, shown, error)) {
        err << error << '\n';
        return kExitTrouble;
      }
      writer.end_if_signalled();
      const std::string_view piece(buffer.data(), got);
      given += got;
      hashing.add(piece);
      const bool last = got < wanted || given == source_size;
      text.clear();
      if (!decoder.decode(piece, last, text, fault)) {
        err << tool_message(shown, "", fault) << '\n';
        return kExitTrouble;
      }
      going = feed.feed(text) && !last;
    }
    if (!refused) feed.finish();
    if (!refused) cutter.finish();
    // The last text's volumes are all written before it is looked at again.
    if (&text_given == &texts.back()) {
      while (!refused && !laying_out.empty()) write_next();
    }
    if (refused) {
      err << error << '\n';
      return kExitTrouble;
    }
    if (given != source_size || hashing.value() != surveyed.hash) {
      err << tool_message(shown, "", "changed while it was read: the set is not replaced; build it again") << '\n';
      return kExitTrouble;
    }
    lines += text_lines;
    const DecodeCounts& counts = feed.counts();
    report.unknown_characters = counts.unknown;
    report.folded_letters = counts.folded;
    report.script_letters = counts.scripts;
    report.unknown_examples = counts.unknown_examples;
    report.occurrences = text_occurrences;
    notes.fill_report(report);
    total.unknown_characters += report.unknown_characters;
    total.folded_letters += report.folded_letters;
    add_script_letters(total.script_letters, report.script_letters);
    for (std::string& warning : build_warnings(shown, report, fold)) warnings.push_back(std::move(warning));
  }
  if (!writer.finish(error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  for (const std::string& warning : warnings) err << warning << '\n';
  if (!quiet) {
    err << escape_name(name + std::string(kVolumeListingExtension)) << ": "
        << (of_texts ? counted(static_cast<long>(texts.size()), "text", "texts") + " in " : std::string())
        << counted(static_cast<long>(writer.count()), "volume", "volumes") << ", " << counted(lines, "line", "lines")
        << ", " << counted(static_cast<long>(occurrences), "occurrence", "occurrences") << characters_changed(total)
        << '\n';
  }
  return kExitSuccess;
}

}  // namespace

int build_volume_set(const BuildRequest& request, std::ostream& err) {
  return build_set(request, {CorpusText{std::string(), request.source}}, err);
}

int build_text_set(const BuildRequest& request, const std::vector<CorpusText>& texts, std::ostream& err) {
  return build_set(request, texts, err);
}

}  // namespace quaridex::tools
