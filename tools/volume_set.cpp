/*
 * Resolves a name to one base or to the ordered volumes of a set, and finishes a replace of the
 * set that was cut short. Resolving first finds the listing, then repairs the set if a journal
 * lies beside it, and only then reads and parses the listing, so the listing is read after pending
 * renames are done. The repair runs under the lock file and can be repeated: the journal is
 * removed last, and steps already done are passed over. Failures come back as false, mostly with a
 * whole message built from errno.
 */
#include "tools/volume_set.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "textbase/records.hpp"
#include "tools/build/replace.hpp"
#include "tools/tool_files.hpp"

namespace quaridex::tools {

namespace {

// The size test comes first because the subtraction would wrap around for a name shorter than the
// ending.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

// Keeps the slash so that callers can append a name directly: "texts/BIBLE.volumes" gives
// "texts/", and a bare name gives an empty string.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// Reads errno, so it must be called before any other call that could change it.
std::string reason(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The journal: the heading, then "RENAME TEMPORARY TARGET" and "REMOVE FILE" lines, the
// names within the set's folder.
bool run_journal(const std::string& text, const std::string& folder, std::string& completed, std::string& error) {
  std::string_view rest(text);
  if (rest.substr(0, kVolumeJournalHeading.size()) != kVolumeJournalHeading) return false;
  rest.remove_prefix(kVolumeJournalHeading.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return false;
    const std::string line(rest.substr(0, end));
    rest.remove_prefix(end + 1);
    if (line.rfind("RENAME ", 0) == 0) {
      // The search starts at 7, the length of "RENAME ". For "RENAME a.tmp B1" the blank is at 12,
      // so the source is the 5 characters "a.tmp" and the target is "B1".
      const std::size_t blank = line.find(' ', 7);
      if (blank == std::string::npos) return false;
      const std::string from = folder + line.substr(7, blank - 7);
      const std::string to = folder + line.substr(blank + 1);
      if (::rename(from.c_str(), to.c_str()) == 0) {
        completed += (completed.empty() ? "" : ", ") + last_part(to);
      } else if (errno != ENOENT) {
        error = tool_message(to, "", reason("cannot rename into place"));
        return false;
      }
    } else if (line.rfind("REMOVE ", 0) == 0) {
      const std::string path = folder + line.substr(7);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = tool_message(path, "", reason("cannot remove"));
        return false;
      }
    } else {
      // False with `error` still empty tells the caller that the text is malformed, as opposed to
      // a failed system call.
      return false;
    }
  }
  return true;
}

}  // namespace

std::string volume_journal_name(const std::string& listing) { return listing + ".journal"; }

// Renames and removals change the folder's own entries, so the folder is what has to be synced for
// them to last through a crash.
bool sync_folder(const std::string& folder, std::string& error) {
  const std::string path = folder.empty() ? "." : folder;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) error = tool_message(path, "", reason("cannot sync the folder"));
  return synced;
}

VolumeSetLock::VolumeSetLock(const std::string& name, std::string& error) : path_(lock_file_name(name)) {
  for (;;) {
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      error = tool_message(path_, "", reason("cannot create the lock file"));
      return;
    }
    int locked;
    // Waits until the holder lets go; a signal that interrupts the wait only starts it again.
    while ((locked = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      // The message is built before release(), since closing the file may change errno.
      error = tool_message(path_, "", reason("cannot lock"));
      release();
      return;
    }
    // The holder before removed the file as it let go: lock the one that is there now.
    struct stat held {
    }, named{};
    // Device and inode together identify a file. If they differ, or the path is gone, the lock is
    // on a file no longer reachable by name, and another process could lock a new one at the same
    // time; so let go and open again.
    if (::fstat(fd_, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      return;
    }
    release();
  }
}

// The file is removed while the lock is still held. Unlocking first would let another process lock
// this file and then lose its name, so that a third could lock a fresh one.
VolumeSetLock::~VolumeSetLock() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  release();
}

void VolumeSetLock::release() {
  ::close(fd_);
  fd_ = -1;
}

bool complete_volume_journal(const std::string& listing, std::string& message) {
  const std::string journal = volume_journal_name(listing);
  struct stat status {};
  if (::lstat(journal.c_str(), &status) != 0) return errno == ENOENT;
  std::string text;
  // lstat does not follow a symbolic link, so a link in the journal's place is refused here as not
  // a regular file.
  if (!S_ISREG(status.st_mode) || !read_whole_file(journal, text, message, kLargestSmallFile)) {
    if (message.empty()) message = tool_message(journal, "", "is not the journal of an interrupted replace");
    return false;
  }
  std::string completed;
  std::string error;
  if (!run_journal(text, folder_of(listing), completed, error)) {
    message = error.empty() ? tool_message(journal, "", "is not the journal of an interrupted replace") : error;
    return false;
  }
  // The renames must be on disk before the journal goes; after a crash in between, the journal is
  // still there to run again.
  if (!sync_folder(folder_of(listing), message)) return false;
  if (::unlink(journal.c_str()) != 0) {
    message = tool_message(journal, "", reason("cannot remove the journal"));
    return false;
  }
  message = tool_message(listing, "",
                         "completed an interrupted replace" +
                             (completed.empty() ? std::string() : " (renamed " + completed + " into place)"));
  return true;
}

bool repair_volume_set(const std::string& listing, std::string& message) {
  message.clear();
  struct stat status {};
  // Without a journal, no lock file is created and the reader does not wait.
  if (::lstat(volume_journal_name(listing).c_str(), &status) != 0 && errno == ENOENT) return true;
  std::string name = listing;
  // Cuts the extension to get the name the lock is made from: "BIBLE.volumes" gives "BIBLE".
  name.resize(name.size() - std::min(name.size(), kVolumeListingExtension.size()));
  const VolumeSetLock lock(name, message);
  if (!lock.held()) return false;
  // Looks for the journal again under the lock: another process may have completed it during the
  // wait, which counts as success with no message.
  return complete_volume_journal(listing, message);
}

std::string volume_listing_for(const std::string& name) {
  // A name given with the extension is taken as a set without checking that the file exists.
  if (ends_with(name, kVolumeListingExtension)) return name;
  const std::string listing = name + std::string(kVolumeListingExtension);
  return exists(listing) ? listing : std::string();
}

bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error) {
  volumes.clear();
  int line_number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // The last line may lack its line end; the rest of the content is then consumed whole.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    const std::size_t blank = line.find(' ');
    const std::string_view label = line.substr(0, blank);
    const std::string_view number = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    const std::size_t digits = number.find_first_not_of(' ');
    // With no number, `digits` is npos and the line is refused. read_decimal runs only on a line
    // that passed, and a source line of 0 is refused too.
    const bool sound =
        digits != std::string_view::npos && number.find_first_not_of("0123456789 ", digits) == std::string_view::npos;
    if (!sound || label.find('/') != std::string_view::npos || textbase::read_decimal(number) < 1) {
      error = tool_message(listing, "line " + std::to_string(line_number), "not VOLUME SOURCE-LINE");
      return false;
    }
    volumes.push_back({std::string(label), folder + std::string(label), textbase::read_decimal(number)});
  }
  if (volumes.empty()) {
    error = tool_message(listing, "", "lists no volume");
    return false;
  }
  return true;
}

bool resolve_query_target(const std::string& name, QueryTarget& target, std::string& error) {
  target = QueryTarget{};
  const std::string listing = volume_listing_for(name);
  if (listing.empty()) {
    target.volumes.push_back({"", name, 1});
    return true;
  }
  if (!repair_volume_set(listing, target.notice)) {
    error = target.notice;
    return false;
  }
  std::string content;
  if (!read_whole_file(listing, content, error, kLargestSmallFile)) return false;
  target.is_set = true;
  target.listing = listing;
  return parse_volume_listing(content, listing, folder_of(listing), target.volumes, error);
}

bool resolve_query_target(const std::string& name, QueryTarget& target, std::ostream& err) {
  std::string error;
  if (!resolve_query_target(name, target, error)) {
    err << error << '\n';
    return false;
  }
  if (!target.notice.empty()) err << target.notice << '\n';
  return true;
}

// Writes what parse_volume_listing reads back; the heading starts with '#', so the parser skips
// it.
std::string volume_listing_text(const std::vector<Volume>& volumes) {
  std::string text = "# volume and the line of the source it starts at\n";
  for (const Volume& v : volumes) text += v.label + ' ' + std::to_string(v.source_line) + '\n';
  return text;
}

}  // namespace quaridex::tools
