#pragma once
// A file of a text base, open for reading only, read the way a DOS program read a file
// opened in text mode. Every read is one positioned read (pread) at the file's own
// position; a seek only moves that position. Nothing of the file is buffered.
//
// The same reads can run over an image of the file in memory instead (quaridex-base reads a
// whole base at once): they deliver exactly what they deliver from the file of those bytes.
//
// The text-mode read of N bytes takes up to N bytes at the position and delivers them
// changed: each CR LF becomes one LF; a Ctrl-Z (26) ends the data, and neither it nor what
// follows in that read is delivered, and later reads deliver nothing until the next seek;
// a CR that is the last byte taken is delivered only when the byte after it in the file is
// not LF, and when it is, the CR is dropped and the LF starts the next read (a read of one
// byte then delivers the LF). A read at or past the end delivers nothing.
#include <cstdint>
#include <string>
#include <string_view>

namespace quaridex::textbase {

class TextModeFile {
 public:
  TextModeFile() = default;
  ~TextModeFile();
  TextModeFile(const TextModeFile&) = delete;
  TextModeFile& operator=(const TextModeFile&) = delete;
  TextModeFile(TextModeFile&& other) noexcept;
  TextModeFile& operator=(TextModeFile&& other) noexcept;

  // Opens `path` read only; false (and errno set) when it cannot be opened or is not a
  // regular file (EISDIR for a folder, EINVAL for a named pipe, a device or a socket). It
  // never waits: a named pipe without a writer is refused at once.
  bool open(const std::string& path);
  // Reads from `bytes` as the whole file from now on; they are not copied.
  // REQUIRES: `bytes` stays unchanged and alive until close() or another open.
  void open_image(std::string_view bytes);
  void close();
  bool is_open() const { return fd_ >= 0 || in_memory_; }
  // The whole image an open_image reads from; empty for a file (and for an image of no bytes).
  std::string_view image() const {
    return in_memory_ ? std::string_view(image_, static_cast<std::size_t>(image_size_)) : std::string_view();
  }
  bool reads_image() const { return in_memory_; }
  int handle() const { return fd_; }

  // Absolute seek from the start; ends a Ctrl-Z stop.
  void seek(std::int64_t offset);
  // Relative seek from the current position; ends a Ctrl-Z stop.
  void skip(std::int64_t bytes);
  std::int64_t position() const { return position_; }

  // The file's length in bytes (the image's size), or -1 when it cannot be determined.
  std::int64_t length() const;

  // Up to `count` bytes as stored from `offset` on, without the text-mode changes and
  // without moving the position; returns the number read (0 at or past the end).
  int read_bytes(std::int64_t offset, char* buffer, int count) const;

  // The text-mode read described above into `buffer` (room for `count` bytes); returns the
  // number of bytes delivered, 0 to count. The position moves past the bytes taken.
  int read(char* buffer, int count);

 private:
  int fd_ = -1;
  bool in_memory_ = false;
  const char* image_ = nullptr;
  std::int64_t image_size_ = 0;
  std::int64_t position_ = 0;
  bool stopped_by_ctrl_z_ = false;
};

// The number of read system calls made by every TextModeFile so far, on every thread (for
// benchmarks and read-count tests); reads from an image make none.
std::int64_t text_mode_read_calls();

}  // namespace quaridex::textbase
