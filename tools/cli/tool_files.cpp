/*
 * Reads a file or standard input whole, up to a limit in bytes, and words the tools' messages and
 * numbers. read_whole_file opens the path and lends the descriptor to read_whole_descriptor, which
 * reads to the end and leaves the closing to its caller. When either fails, `error` holds a
 * finished line from tool_message.
 */
#include "tools/cli/tool_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textbase/textbase_format.hpp"
#include "tools/cli/escaped_text.hpp"

namespace quaridex::tools {

BaseFileNames base_file_names(const std::string& name) {
  namespace tb = quaridex::textbase;
  return {name + std::string(tb::kTextExtension), name + std::string(tb::kListExtension),
          name + std::string(tb::kIndexExtension)};
}

bool read_whole_file(const std::string& path, std::string& content, std::string& error, std::size_t most) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string shown = standard_input ? "standard input" : path;
  if (fd < 0) {
    error = tool_message(shown, "", std::string("cannot open: ") + std::strerror(errno));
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
  // The size only spares regrowth; the end is found by reading, so pipes and files that change
  // size work too.
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    content.reserve(std::min(static_cast<std::size_t>(status.st_size), most));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = tool_message(shown, "", std::string("cannot read: ") + std::strerror(errno));
      return false;
    }
    // Tested before appending, so `content` never exceeds `most`; exactly `most` bytes still pass.
    // After a failure it keeps the part already read.
    if (content.size() + static_cast<std::size_t>(got) > most) {
      error = tool_message(shown, "", "too large: it goes on past " + with_commas(static_cast<long>(most)) + " bytes");
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string with_commas(long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gives 1,234,567. The test for
    // '-' keeps -123456 from becoming -,123,456.
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string counted(long n, std::string_view one, std::string_view many) {
  std::string text = with_commas(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

// Only `file` is escaped here; `place` and `fault` go in as given.
std::string tool_message(std::string_view file, std::string_view place, std::string_view fault) {
  std::string message(kToolName);
  message += ": ";
  message += escape_name(file);
  message += ": ";
  if (!place.empty()) {
    message += place;
    message += ": ";
  }
  message += fault;
  return message;
}

}  // namespace quaridex::tools
