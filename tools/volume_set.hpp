#pragma once
// A text too large for one base is kept as volumes NAME1, NAME2, ..., each a whole base, and
// a listing NAME.volumes: one line a volume, in order, "VOLUME SOURCE-LINE", the volume
// named as a base beside the listing and the source line being the line of the source text
// it starts at. Lines that begin with '#' are comments.
//
// The query subcommands take either a base or a set: a NAME that ends in ".volumes", or a
// NAME for which NAME.volumes exists, names the set; any other NAME is one base.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

inline constexpr std::string_view kVolumeListingExtension = ".volumes";

struct Volume {
  std::string label;  // as rows name it: the volume's name in the listing ("BIBLE3"); empty for a lone base
  std::string name;   // the base's path without extension, as the commands open it
  int source_line = 0;
};

// What a NAME argument stands for: one base, or every volume of a set in order.
struct QueryTarget {
  bool is_set = false;
  std::string notice;   // a repair's message for the user, when the set needed one
  std::string listing;  // the set's listing file
  std::vector<Volume> volumes;
};

// The listing file NAME stands for, or empty when it names no set.
std::string volume_listing_for(const std::string& name);

// Resolves NAME. False with `error` (the whole message) when a listing cannot be read or
// holds a line that is not "VOLUME SOURCE-LINE".
bool resolve_query_target(const std::string& name, QueryTarget& target, std::string& error);

// The same for a command: the message, or the notice of a repaired set, written to `err`.
bool resolve_query_target(const std::string& name, QueryTarget& target, std::ostream& err);

// Parses a listing's content; the volumes are named relative to `folder` (empty: the
// current folder). False with `error` naming the listing and the line.
bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error);

// The listing's content for these volumes.
std::string volume_listing_text(const std::vector<Volume>& volumes);

// ---- Replacing a set whole (the build's side is in volumes.hpp) ------------------------

// The folder part of a path, with its slash; empty for a name in the current folder.
std::string folder_of(const std::string& path);

// NAME.volumes.journal: what a replace of the set is about to do, written before its
// first rename: "RENAME TEMPORARY TARGET" and "REMOVE FILE" lines under a heading.
std::string volume_journal_name(const std::string& listing);
inline constexpr std::string_view kVolumeJournalHeading = "quaridex-base volumes\n";

// An exclusive lock on NAME.lock, the file builds of the base NAME lock too, held for the
// object's life; removed as it is let go.
class VolumeSetLock {
 public:
  VolumeSetLock(const std::string& name, std::string& error);
  ~VolumeSetLock();
  VolumeSetLock(const VolumeSetLock&) = delete;
  VolumeSetLock& operator=(const VolumeSetLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  void release();
  std::string path_;
  int fd_ = -1;
};

// Syncs a folder ("" the current one). False with `error` when it cannot.
bool sync_folder(const std::string& folder, std::string& error);

// Carries out the journal beside `listing` and removes it; the lock must be held. True
// when there was none (`message` unchanged) or it was completed (`message` says so).
bool complete_volume_journal(const std::string& listing, std::string& message);

// The same for a command that is about to read the set: takes the lock only when there is
// a journal. True when the set can be read; `message` is empty or tells of the repair.
bool repair_volume_set(const std::string& listing, std::string& message);

}  // namespace quaridex::tools
