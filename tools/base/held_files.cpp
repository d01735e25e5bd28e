#include "tools/base/held_files.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "textbase/base_guard.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// Descriptors left for everything else a command has open: its standard files, a lock, a
// listing, a source read back.
constexpr rlim_t kOtherDescriptors = 64;

// The innermost read's scope; each names the one around it.
std::atomic<const ReadingHeldFiles*> innermost{nullptr};

// Room for `wanted` more descriptors: the soft limit raised toward the hard one where it is
// too low.
bool room_for(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t needed = static_cast<rlim_t>(wanted) + kOtherDescriptors;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) return false;
  limit.rlim_cur = needed;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool same_file(int fd, const struct stat& named) {
  struct stat held {};
  return ::fstat(fd, &held) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

HeldFiles::~HeldFiles() { close_all(); }

void HeldFiles::close_all() {
  for (const auto& [path, fd] : files_) {
    if (fd >= 0) ::close(fd);
  }
  files_.clear();
}

bool HeldFiles::hold(const std::vector<Wanted>& wanted) {
  close_all();
  if (!room_for(wanted.size())) return false;
  for (const Wanted& w : wanted) {
    if (w.beside) {
      const tb::SideFile side = tb::open_side_file(w.path);
      if (side.kind == tb::SideFileKind::kRegular) files_.emplace(w.path, side.fd);
      if (side.kind == tb::SideFileKind::kAbsent) files_.emplace(w.path, -1);
      continue;
    }
    // Anything but a regular file, or a file that cannot be opened, is left to the read's
    // own open to refuse, never waiting on a named pipe.
    const int fd = ::open(w.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      files_.emplace(w.path, fd);
    } else {
      if (fd < 0 && errno == ENOENT) files_.emplace(w.path, -1);
      if (fd >= 0) ::close(fd);
    }
  }
  return true;
}

bool HeldFiles::still_named() const {
  for (const auto& [path, fd] : files_) {
    struct stat named {};
    if (fd < 0) {
      if (::lstat(path.c_str(), &named) == 0 || errno != ENOENT) return false;
    } else if (::stat(path.c_str(), &named) != 0 || !same_file(fd, named)) {
      return false;
    }
  }
  return true;
}

const int* HeldFiles::find(const std::string& path) const {
  const auto found = files_.find(path);
  return found == files_.end() ? nullptr : &found->second;
}

ReadingHeldFiles::ReadingHeldFiles(const HeldFiles& held) : held_(&held), outer_(innermost.load()) {
  innermost.store(this);
}

ReadingHeldFiles::~ReadingHeldFiles() { innermost.store(outer_); }

HeldOpen open_held(const std::string& path, int& fd) {
  fd = -1;
  for (const ReadingHeldFiles* s = innermost.load(); s != nullptr; s = s->outer_) {
    const int* held = s->held_->find(path);
    if (held == nullptr) continue;
    if (*held < 0) return HeldOpen::kAbsent;
    fd = ::dup(*held);
    if (fd < 0) return HeldOpen::kNotHeld;
    // A descriptor made by dup shares its place in the file with the held one: reads of a
    // held file start from its beginning, one after another.
    ::lseek(fd, 0, SEEK_SET);
    return HeldOpen::kHeld;
  }
  return HeldOpen::kNotHeld;
}

}  // namespace quaridex::tools
