#include "textbase/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// Records and lines are read in pieces of at most 75 bytes; longer reads take the heap.
constexpr int kStackReadBytes = 128;

// Files are read on any number of threads at once; the count is only ever added to and read
// whole, so no order among the reads is needed.
struct TextFileState {
  std::atomic<std::int64_t> read_calls{0};
};
TextFileState state;

// One pread at `offset`, retried only when a signal interrupted it.
std::int64_t positioned_read(int fd, char* buffer, std::size_t count, std::int64_t offset) {
  ssize_t got;
  do {
    state.read_calls.fetch_add(1, std::memory_order_relaxed);
    got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return static_cast<std::int64_t>(got);
}

}  // namespace

std::int64_t text_mode_read_calls() { return state.read_calls.load(std::memory_order_relaxed); }

TextModeFile::~TextModeFile() { close(); }

TextModeFile::TextModeFile(TextModeFile&& other) noexcept { *this = std::move(other); }

TextModeFile& TextModeFile::operator=(TextModeFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    in_memory_ = std::exchange(other.in_memory_, false);
    image_ = std::exchange(other.image_, nullptr);
    image_size_ = std::exchange(other.image_size_, 0);
    position_ = std::exchange(other.position_, 0);
    stopped_by_ctrl_z_ = std::exchange(other.stopped_by_ctrl_z_, false);
  }
  return *this;
}

bool TextModeFile::open(const std::string& path) {
  close();
  // Without O_NONBLOCK the open of a named pipe would wait for a writer. A regular file's
  // reads never wait, so the flag is cleared once the file is known to be one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int fault = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = fault;
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  return true;
}

void TextModeFile::open_image(std::string_view bytes) {
  close();
  in_memory_ = true;
  image_ = bytes.data();
  image_size_ = static_cast<std::int64_t>(bytes.size());
}

void TextModeFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  in_memory_ = false;
  image_ = nullptr;
  image_size_ = 0;
  position_ = 0;
  stopped_by_ctrl_z_ = false;
}

void TextModeFile::seek(std::int64_t offset) {
  position_ = offset;
  stopped_by_ctrl_z_ = false;
}

void TextModeFile::skip(std::int64_t bytes) {
  position_ += bytes;
  stopped_by_ctrl_z_ = false;
}

std::int64_t TextModeFile::length() const {
  if (in_memory_) return image_size_;
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

int TextModeFile::read_bytes(std::int64_t offset, char* buffer, int count) const {
  if (!is_open() || count <= 0 || offset < 0) return 0;
  if (in_memory_) {
    if (offset >= image_size_) return 0;
    const int got = static_cast<int>(std::min<std::int64_t>(count, image_size_ - offset));
    std::memcpy(buffer, image_ + offset, static_cast<std::size_t>(got));
    return got;
  }
  const std::int64_t got = positioned_read(fd_, buffer, static_cast<std::size_t>(count), offset);
  return got > 0 ? static_cast<int>(got) : 0;
}

int TextModeFile::read(char* buffer, int count) {
  // A position before the start names no byte of the file (a record number of 0 or less).
  if (!is_open() || count <= 0 || stopped_by_ctrl_z_ || position_ < 0) return 0;

  // One byte more than asked, so that a CR at the end of the piece knows its successor
  // without a second call. An image hands out its own bytes; a file reads into a buffer.
  std::array<char, kStackReadBytes> small;
  std::vector<char> large;
  const char* raw = nullptr;
  std::int64_t got = 0;
  if (in_memory_) {
    raw = image_ + position_;
    got = position_ < image_size_ ? std::min<std::int64_t>(count + 1, image_size_ - position_) : 0;
  } else {
    char* into = small.data();
    if (count + 1 > kStackReadBytes) {
      large.resize(static_cast<std::size_t>(count) + 1);
      into = large.data();
    }
    got = positioned_read(fd_, into, static_cast<std::size_t>(count) + 1, position_);
    raw = into;
  }
  if (got <= 0) return 0;
  const int taken = got > count ? count : static_cast<int>(got);
  const bool has_successor = got > count;

  // The bytes up to a Ctrl-Z are delivered, each CR LF as one LF; the plain runs between
  // CRs are copied whole.
  const void* ctrl_z = std::memchr(raw, kCtrlZ, static_cast<std::size_t>(taken));
  const int limit = ctrl_z != nullptr ? static_cast<int>(static_cast<const char*>(ctrl_z) - raw) : taken;
  if (ctrl_z != nullptr) stopped_by_ctrl_z_ = true;
  // The whole piece taken counts as read, up to a Ctrl-Z as well, so the next record or
  // slot stays where a relative skip expects it; the peeked LF is taken only in the case
  // below.
  std::int64_t consumed = taken;
  int delivered = 0;
  int i = 0;
  while (i < limit) {
    const void* cr = std::memchr(raw + i, kCarriageReturn, static_cast<std::size_t>(limit - i));
    const int run_end = cr != nullptr ? static_cast<int>(static_cast<const char*>(cr) - raw) : limit;
    std::memcpy(buffer + delivered, raw + i, static_cast<std::size_t>(run_end - i));
    delivered += run_end - i;
    i = run_end;
    if (i == limit) break;
    if (i + 1 < taken) {
      if (raw[i + 1] == kLineFeed) {
        buffer[delivered++] = kLineFeed;
        i += 2;
      } else {
        buffer[delivered++] = kCarriageReturn;
        ++i;
      }
      continue;
    }
    // The CR is the last byte taken.
    if (!has_successor || raw[i + 1] != kLineFeed) {
      buffer[delivered++] = kCarriageReturn;
    } else if (delivered == 0) {
      // A read that would deliver nothing takes the LF too, so that it makes progress.
      buffer[delivered++] = kLineFeed;
      consumed = taken + 1;
    }
    // Otherwise the CR is dropped and its LF begins the next read.
    ++i;
  }
  position_ += consumed;
  return delivered;
}

}  // namespace quaridex::textbase
