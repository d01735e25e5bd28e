#include "textbase/text_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
// Records and lines are read in pieces of at most 75 bytes; longer reads take the heap.
constexpr int kStackReadBytes = 128;

struct TextFileState {
  std::int64_t read_calls = 0;
};
TextFileState state;

// One pread at `offset`, retried only when a signal interrupted it.
ssize_t positioned_read(int fd, char* buffer, std::size_t count, std::int64_t offset) {
  ssize_t got;
  do {
    ++state.read_calls;
    got = ::pread(fd, buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

std::int64_t text_mode_read_calls() { return state.read_calls; }

TextModeFile::~TextModeFile() { close(); }

TextModeFile::TextModeFile(TextModeFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      position_(std::exchange(other.position_, 0)),
      stopped_by_ctrl_z_(std::exchange(other.stopped_by_ctrl_z_, false)) {}

TextModeFile& TextModeFile::operator=(TextModeFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    position_ = std::exchange(other.position_, 0);
    stopped_by_ctrl_z_ = std::exchange(other.stopped_by_ctrl_z_, false);
  }
  return *this;
}

bool TextModeFile::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd_ >= 0;
}

void TextModeFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

int TextModeFile::read(char* buffer, int count) {
  // A position before the start names no byte of the file (a record number of 0 or less).
  if (fd_ < 0 || count <= 0 || stopped_by_ctrl_z_ || position_ < 0) return 0;

  // One byte more than asked, so that a CR at the end of the piece knows its successor
  // without a second call.
  std::array<char, kStackReadBytes> small;
  std::vector<char> large;
  char* raw = small.data();
  if (count + 1 > kStackReadBytes) {
    large.resize(static_cast<std::size_t>(count) + 1);
    raw = large.data();
  }
  const ssize_t got = positioned_read(fd_, raw, static_cast<std::size_t>(count) + 1, position_);
  if (got <= 0) return 0;
  const int taken = got > count ? count : static_cast<int>(got);
  const bool has_successor = got > count;

  int delivered = 0;
  int i = 0;
  for (; i < taken; ++i) {
    const char c = raw[i];
    if (c == kCtrlZ) {
      stopped_by_ctrl_z_ = true;
      break;
    }
    if (c != kCarriageReturn) {
      buffer[delivered++] = c;
      continue;
    }
    if (i + 1 < taken) {
      if (raw[i + 1] == kLineFeed) {
        buffer[delivered++] = kLineFeed;
        ++i;
      } else {
        buffer[delivered++] = c;
      }
      continue;
    }
    // The CR is the last byte taken.
    if (!has_successor || raw[i + 1] != kLineFeed) {
      buffer[delivered++] = c;
    } else if (delivered == 0) {
      // A read that would deliver nothing takes the LF too, so that it makes progress.
      buffer[delivered++] = kLineFeed;
      ++i;
    }
    // Otherwise the CR is dropped and its LF begins the next read.
  }
  // The whole piece taken counts as read, up to a Ctrl-Z as well, so the next record or
  // slot stays where a relative skip expects it; the peeked LF is taken only in the case
  // above.
  position_ += (i > taken ? i : taken);
  return delivered;
}

}  // namespace quaridex::textbase
