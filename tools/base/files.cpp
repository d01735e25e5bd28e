#include "tools/base/files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

// How long a named pipe may stay empty before the wait for its writer is told: a writer that
// is already at work has written by then.
constexpr int kPipeWriterGraceMs = 500;

}  // namespace

int open_named_input(const std::string& path, const std::function<void()>& before_waiting) {
  if (path == "-") return 0;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISFIFO(status.st_mode))
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // Opened without waiting for a writer, and kept open: closing it again could end a writer
  // that met it meanwhile. It is read once something is written to it (or a writer has come
  // and gone), as a pipe opened the usual way would be, the wait told where it lasts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  pollfd ready{fd, POLLIN, 0};
  int polled;
  while ((polled = ::poll(&ready, 1, kPipeWriterGraceMs)) < 0 && errno == EINTR) {
  }
  if (polled == 0) {
    if (before_waiting) before_waiting();
    while ((polled = ::poll(&ready, 1, -1)) < 0 && errno == EINTR) {
    }
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (polled < 0 || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool read_whole_file(const std::string& path, std::string& content, std::string& error, std::size_t most,
                     const std::function<void()>& before_waiting) {
  const bool standard_input = path == "-";
  const int fd = open_named_input(path, before_waiting);
  const std::string shown = standard_input ? "standard input" : path;
  if (fd < 0) {
    error = tool_message(shown, "", reason("cannot open"));
    return false;
  }
  const bool sound = read_whole_descriptor(fd, shown, content, error, most);
  if (!standard_input) ::close(fd);
  return sound;
}

bool read_whole_descriptor(int fd, const std::string& shown, std::string& content, std::string& error,
                           std::size_t most) {
  content.clear();
  // A file's whole length at once: growing the string step by step would copy it over and
  // over and touch twice the memory.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    content.reserve(std::min(static_cast<std::size_t>(status.st_size), most));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = tool_message(shown, "", reason("cannot read"));
      return false;
    }
    if (content.size() + static_cast<std::size_t>(got) > most) {
      error = tool_message(shown, "", "too large: it goes on past " + with_commas(static_cast<long>(most)) + " bytes");
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace quaridex::tools
