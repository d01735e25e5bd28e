#pragma once
// `quaridex-base build --volumes`: a text too large for one base becomes volumes NAME1,
// NAME2, ..., each a whole base within the format's limits, and the listing NAME.volumes
// (see volume_set.hpp). A volume is cut between lines of the source, at a blank line where
// one is near the point where the volume is full; only a single source line too long for a
// volume is cut between the lines it wraps into.
//
// The set is replaced whole, as a base is: the build holds the lock NAME.lock, writes and
// syncs every file of every volume and the listing as temporary files, then records the
// renames (and the removal of volumes beyond the new count) in the journal
// NAME.volumes.journal before the first rename. A build stopped after that point is
// completed by the next command that opens the set. SIGINT, SIGTERM and SIGHUP before it
// remove the temporary files and leave the old set as it was; after it they end the build
// once the renames are done (the replace is make/replace.hpp's FileReplace, as a base's).
//
// For the project's tests only: QUARIDEX_BASE_TEST_STOP set to "volumes-writing" (the first
// temporary file written), "volumes-journal" (the journal in place, no rename yet) or
// "volumes-renamed-N" (after the N-th rename), or "volumes-volume-N" (volume N's temporary
// files written, the source not yet read further) makes the build stop itself with SIGSTOP
// at that point; so does "source-opened" (the source open, not yet read), and "line-wrapped"
// as for a base (tools/make/base_builder.hpp).
//
// A source file is read as far as it was when the build opened it: what is added while the
// build runs is not part of the set (and the map of source places records the size read).
//
// The build's long steps between two writes (the reading and decoding of each piece of the
// source, the layout of each line of the text file, a volume's layout on its own thread,
// the waits for the disk) look at a noted signal as they go, so that it ends the build
// within a moment, not at the next write.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/base_builder.hpp"
#include "tools/make/corpus.hpp"

namespace quaridex::tools {

// One line of the text file to be, with the source line it comes from.
struct VolumePiece {
  std::string text;
  std::int64_t source_line = 0;
  std::int64_t source_column = 1;  // where it starts in its source line, in bytes from 1
  int occurrences = 0;             // its words, stopwords left out
  bool starts_source_line = false;
  bool blank = false;
};

// The source cut into the lines of the text files as build cuts it (decoded, and folded with
// `fold`, by source_text.hpp's rule; a source in the slot form of a base's text file read as
// its slots' texts), each with where it starts in the source.
std::vector<VolumePiece> volume_pieces(const ReadSource& source, bool fold, const std::set<std::string>& stopwords,
                                       DecodeCounts* counts = nullptr);
// The same for a source whose encoding is found as build finds it.
std::vector<VolumePiece> volume_pieces(std::string_view source, bool fold, const std::set<std::string>& stopwords);

struct VolumeLimits {
  int lines;
  int occurrences;
  int near_occurrences;  // how far back from a full volume a blank line is looked for
};
// The format's: 99,999 lines and occurrences; a blank line within the last 2,000.
VolumeLimits format_volume_limits();

// Where each volume starts: indexes into `pieces`, the first 0; every volume within the
// limits and none empty (an empty text gives one empty volume).
std::vector<std::size_t> cut_volumes(const std::vector<VolumePiece>& pieces, const VolumeLimits& limits);

// The same cut made as the pieces come: each volume, once the pieces after it show where
// it ends, is handed to `full` (which returns false to stop), so that no more than a
// volume's pieces and the next one are held.
class VolumeCutter {
 public:
  using Full = std::function<bool(std::vector<VolumePiece>& volume)>;
  VolumeCutter(const VolumeLimits& limits, Full full);
  // False once `full` has returned false.
  bool add(VolumePiece piece);
  // The last volume (an empty one when no piece came).
  bool finish();
  long volumes() const { return volumes_; }

 private:
  VolumeLimits limits_;
  Full full_;
  std::vector<VolumePiece> pending_;  // from the start of the volume to be
  std::size_t fit_ = 0;               // how many of them fit
  long long occurrences_ = 0;         // theirs
  long volumes_ = 0;
};

// The most volumes a set is built with, as many as a listing holds: 99,999 full volumes
// (some 2.9 TB of source) are far beyond any one machine's text, so the bound stops only a
// runaway, such as an endless stream, before it fills the disk with volumes.
inline constexpr long kLargestVolumes = 99999;
// The longest run of a source's bytes without a line end that build --volumes takes: a
// source line is held whole while it is cut into lines of the text file.
inline constexpr std::uint64_t kLongestSourceLine = 16u << 20;

// The set NAME built from SOURCE as `request` says, with build's messages on `err`; the exit
// status. The source is read twice in pieces, never whole: first to decide its encoding as
// a plain build decides it over the whole text (a stream, standard input or a named pipe,
// is copied on the way to an unnamed temporary file in the set's folder, since it cannot
// be read again), then to decode it, cut it into volumes and write each volume's temporary
// files as soon as it is full. So memory holds about one volume whatever the source's
// size; the bounds are kLargestVolumes and kLongestSourceLine. The new volumes (NAME1, NAME2,
// ... in order) and their listing replace the old set whole: its volumes beyond the new
// count are removed; a file of a new volume's name that the old listing does not name, or
// that is not a regular file of the caller or the set's owner, is refused, and then the old
// set is as it was.
int build_volume_set(const BuildRequest& request, std::ostream& err);

// The set of texts NAME built from `texts` (gather_corpus's) as `request` says (its source
// left aside), each text read, its encoding decided and its volumes cut as build_volume_set
// does for its one source, in volumes of its own, one after another: the listing names each
// volume's text and the line of that text it starts at, and each volume's map of source
// places is of its own text's file. At most kLargestVolumes volumes in all. The set replaces
// the old one whole, whichever kind it was; the closing line says "N texts in M volumes".
int build_text_set(const BuildRequest& request, const std::vector<CorpusText>& texts, std::ostream& err);

}  // namespace quaridex::tools
