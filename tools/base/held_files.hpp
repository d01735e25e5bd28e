#pragma once
// The files of a base or a set that a read holds open once it knows them to be one whole, so
// that it needs its base held still only while it opens them. A build never writes into a
// file of a base: it writes new files and renames them over the old names, so the files a
// read opened stay what they were, whatever is renamed over their names while it reads.
//
// A read opens every file it may read (each volume's text, word list, index and map of
// source places, and a set's table of its texts' metadata, noting those that are not there) while it holds the base's
// lock shared, or, where no lock can be had, checks afterwards that each name still gives the file it opened. It then
// lets go of the lock and reads: the opens of those files from then on (the base files of tools/base/base_image.hpp,
// the files beside a base of tools/base/side_files.hpp) take the held file, not whatever the name gives by then.
#include <string>
#include <unordered_map>
#include <vector>

namespace quaridex::tools {

class HeldFiles {
 public:
  HeldFiles() = default;
  ~HeldFiles();
  HeldFiles(const HeldFiles&) = delete;
  HeldFiles& operator=(const HeldFiles&) = delete;

  // A file the read may open: a base file, opened through links as a name the user gave
  // is, or a file found beside a base, never reached through a link.
  struct Wanted {
    std::string path;  // as the read's opens name it
    bool beside = false;
  };
  // Opens every file of `wanted` that is a regular file, noting those that are not there.
  // False, with nothing held, when the process may not have that many files open at once:
  // the caller then reads with the base held still throughout, as it would without this.
  bool hold(const std::vector<Wanted>& wanted);

  // True when every held file is still the one its name gives, and every file that was not
  // there is still not there.
  bool still_named() const;

  // The held descriptor of `path` (as the opens of the read name it): -1 when it was not
  // there; nullptr when it is not held (not a regular file, or not to be opened: the read's
  // own open says why).
  const int* find(const std::string& path) const;

 private:
  void close_all();
  std::unordered_map<std::string, int> files_;
};

// How an open of `path` within a read goes: kNotHeld when no read holds it (it is opened by
// its name), kAbsent when it was not there when the read began, kHeld with `fd` a descriptor of
// its own, read from the start, for the caller to close.
enum class HeldOpen { kNotHeld, kAbsent, kHeld };
HeldOpen open_held(const std::string& path, int& fd);

// While one lives, the opens of the files `held` holds take them (innermost first, for a read
// within a read): a read's scope. REQUIRES: `held` outlives it, and no two threads make or end
// one at the same time as another reads (reads start and end on the calling thread).
class ReadingHeldFiles {
 public:
  explicit ReadingHeldFiles(const HeldFiles& held);
  ~ReadingHeldFiles();
  ReadingHeldFiles(const ReadingHeldFiles&) = delete;
  ReadingHeldFiles& operator=(const ReadingHeldFiles&) = delete;

 private:
  friend HeldOpen open_held(const std::string& path, int& fd);
  const HeldFiles* held_;
  const ReadingHeldFiles* outer_;
};

}  // namespace quaridex::tools
