#include "tools/make/corpus.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <utility>

#include "textbase/base_guard.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

bool is_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

// A text found or given, before its name is decided.
struct Found {
  std::string path;   // as read and as messages show it
  std::string below;  // below the folder it was found in; as given for a SOURCE
  std::string name;
};

std::string joined(const std::string& folder, const std::string& below) {
  if (folder.empty() || folder.back() == '/') return folder + below;
  return folder + "/" + below;
}

// An encoding whose text is in units of 16 or 32 bits holds NUL bytes in any text.
bool wide_encoding(std::string_view encoding) {
  std::string upper;
  for (const char c : encoding) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper.find("16") != std::string::npos || upper.find("32") != std::string::npos ||
         upper.find("UCS") != std::string::npos;
}

// Why the file is not text, or empty when it is; false with `error` when it cannot be read.
bool not_text_reason(const std::string& path, bool wide, std::string& why, std::string& error) {
  why.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = tool_message(path, "", reason("cannot open"));
    return false;
  }
  std::string head(kTextTestBytes, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = tool_message(path, "", reason("cannot read"));
      ::close(fd);
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  const bool utf16_mark = head.rfind("\xFF\xFE", 0) == 0 || head.rfind("\xFE\xFF", 0) == 0;
  if (wide || utf16_mark) return true;
  const std::size_t nul = head.find('\0');
  if (nul != std::string::npos) {
    why = "not text (a NUL byte at byte offset " + with_commas(static_cast<long>(nul)) + ")";
  }
  return true;
}

// Where the set being built lies: its folder, and its name within it.
struct SetPlace {
  struct stat folder {};
  bool known = false;
  std::string stem;
};

// Whether `path` is one of the files the set's builds write (its listing, journal and lock,
// its volumes' files, and their temporaries), which a folder that holds the set also holds:
// a rebuild must not take the old set as texts.
bool of_the_set(const std::string& path, const SetPlace& set) {
  if (!set.known) return false;
  struct stat folder {};
  if (::stat(tb::folder_of(path).empty() ? "." : tb::folder_of(path).c_str(), &folder) != 0 ||
      folder.st_dev != set.folder.st_dev || folder.st_ino != set.folder.st_ino) {
    return false;
  }
  std::string entry = tb::last_part(path);
  if (const std::size_t mark = entry.find(kTemporaryMark); mark != std::string::npos) entry.resize(mark);
  return is_set_file(set.stem, entry) || entry == set.stem + std::string(tb::kLockExtension) ||
         entry.rfind(set.stem + std::string(kVolumeListingExtension), 0) == 0;
}

std::string passed_over(const std::string& path, std::string_view why) {
  return tool_message(path, "", std::string(why) + ": passed over");
}

// The regular files below `folder`, in the byte order of their paths below it.
bool walk_folder(const std::string& folder, bool wide, const SetPlace& set, std::vector<Found>& found,
                 std::vector<std::string>& notes, std::string& error) {
  // What the walk meets, each by its path below the folder: a file to take, or a note.
  std::vector<std::pair<std::string, std::string>> met;  // path below, and the note (empty for a text)
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string below = std::move(pending.back());
    pending.pop_back();
    const std::string here = below.empty() ? folder : joined(folder, below);
    DIR* listing = ::opendir(here.c_str());
    if (listing == nullptr) {
      error = tool_message(here, "", reason("cannot read"));
      return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string part = entry->d_name;
      if (part == "." || part == "..") continue;
      const std::string path_below = below.empty() ? part : below + "/" + part;
      const std::string path = joined(folder, path_below);
      if (part[0] == '.') {
        met.emplace_back(path_below, passed_over(path, "hidden"));
        continue;
      }
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) {
        error = tool_message(path, "", reason("cannot open"));
        ::closedir(listing);
        return false;
      }
      if (S_ISLNK(status.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) {
          met.emplace_back(path_below, passed_over(path, "a symbolic link, not to a regular file"));
          continue;
        }
        status = target;
      }
      if (S_ISDIR(status.st_mode)) {
        pending.push_back(path_below);
      } else if (!S_ISREG(status.st_mode)) {
        met.emplace_back(path_below, passed_over(path, "not a regular file"));
      } else if (of_the_set(path, set)) {
        met.emplace_back(path_below, passed_over(path, "a file of the set " + set.stem + " itself"));
      } else {
        met.emplace_back(path_below, std::string());
      }
      errno = 0;
    }
    const int read_error = errno;
    ::closedir(listing);
    if (read_error != 0) {
      error = tool_message(here, "", reason("cannot read", read_error));
      return false;
    }
  }
  std::sort(met.begin(), met.end());
  std::size_t texts = 0;
  for (const auto& [path_below, note] : met) {
    const std::string path = joined(folder, path_below);
    std::string why = note;
    if (why.empty()) {
      if (!not_text_reason(path, wide, why, error)) return false;
      if (!why.empty()) why = passed_over(path, why);
    }
    if (!why.empty()) {
      notes.push_back(why);
      continue;
    }
    found.push_back({path, path_below, tb::last_part(path_below)});
    ++texts;
  }
  if (texts == 0) {
    error = tool_message(folder, "", met.empty() ? "an empty folder: no text to build" : "holds no text to build");
    return false;
  }
  return true;
}

// Texts of one name, where more than one text has it: renamed by `to`.
template <typename Rename>
void rename_clashes(std::vector<Found>& found, Rename to) {
  std::map<std::string, int> named;
  for (const Found& f : found) ++named[f.name];
  for (Found& f : found) {
    if (named[f.name] > 1) f.name = to(f);
  }
}

}  // namespace

bool gather_corpus(const std::vector<std::string>& sources, const std::string& set_name, std::string_view encoding,
                   std::vector<CorpusText>& texts, std::vector<std::string>& notes, std::string& error) {
  const bool wide = wide_encoding(encoding);
  SetPlace set;
  const std::string set_folder = tb::folder_of(set_name);
  set.known = ::stat(set_folder.empty() ? "." : set_folder.c_str(), &set.folder) == 0;
  set.stem = tb::last_part(set_name);
  std::vector<Found> found;
  for (const std::string& source : sources) {
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0) {
      error = tool_message(source, "", reason("cannot open"));
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      if (!walk_folder(source, wide, set, found, notes, error)) return false;
    } else {
      found.push_back({source, source, tb::last_part(source)});
    }
  }
  rename_clashes(found, [](const Found& f) { return f.below; });
  rename_clashes(found, [](const Found& f) { return f.path; });
  std::map<std::string, int> named;
  for (const Found& f : found) {
    if (++named[f.name] > 1) {
      error = tool_message(f.path, "", "given twice: a set holds each text once");
      return false;
    }
  }
  texts.clear();
  for (Found& f : found) texts.push_back({std::move(f.name), std::move(f.path)});
  return true;
}

}  // namespace quaridex::tools
