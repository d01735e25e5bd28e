#include "tools/make/base_builder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>

#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/files.hpp"
#include "tools/base/mapped_file.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/make/replace.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// A source's bytes, read once from one open: a regular file is mapped (its bytes are read
// where the system holds them, with no copy), anything else (standard input, a named pipe,
// a device) is read as a stream. Either way at most kLargestSourceBytes are taken, and a
// stream stops as soon as it has brought more lines than a base holds. A mapped file cut
// short while it is read (an editor saving in place, a log rotated by truncation) does not
// end the build by a signal: what is gone reads as zeros and changed() says so.
class SourceBytes {
 public:
  // Opens and reads `path` ("-" is standard input), calling `before_waiting` before it waits
  // for the writer of a named pipe (open_named_input). False with `error` when it cannot.
  bool read(const std::string& path, std::string& error, const std::function<void()>& before_waiting) {
    const bool standard_input = path == "-";
    shown_ = standard_input ? "standard input" : path;
    const int fd = open_named_input(path, before_waiting);
    if (fd < 0) {
      error = tool_message(shown_, "", reason("cannot open"));
      return false;
    }
    const bool sound = read_open(fd, error);
    if (!standard_input) ::close(fd);
    return sound;
  }

  std::string_view bytes() const { return bytes_; }
  const std::string& shown() const { return shown_; }
  // The source went on past what was read.
  bool cut() const { return cut_; }
  // The file shrank while it was read: its bytes are not the file's.
  bool changed() const { return mapping_.changed(); }
  // The file read, for a refusal to build a base from its own file.
  const struct stat& status() const { return status_; }

 private:
  bool read_open(int fd, std::string& error) {
    if (::fstat(fd, &status_) != 0) {
      error = tool_message(shown_, "", reason("cannot read"));
      return false;
    }
    if (S_ISREG(status_.st_mode) && status_.st_size > 0) {
      const auto size = static_cast<std::size_t>(status_.st_size);
      cut_ = size > kLargestSourceBytes;
      std::string ignored;
      if (mapping_.map(fd, std::min(size, kLargestSourceBytes), ignored)) {
        bytes_ = mapping_.bytes();
        stop_if_asked("source-mapped");
        return true;
      }
    }
    return read_stream(fd, error);
  }

  bool read_stream(int fd, std::string& error) {
    // Pages reserved but never written cost nothing.
    buffer_.reserve(kLargestSourceBytes);
    std::size_t line_ends = 0;
    constexpr std::size_t kChunk = 65536;
    for (;;) {
      const std::size_t room = std::min(kChunk, kLargestSourceBytes - buffer_.size());
      if (room == 0 || line_ends > static_cast<std::size_t>(tb::kLargestFiveDigit)) {
        char probe;
        ssize_t more;
        while ((more = ::read(fd, &probe, 1)) < 0 && errno == EINTR) {
        }
        cut_ = more != 0;
        break;
      }
      const std::size_t at = buffer_.size();
      buffer_.resize(at + room);
      const ssize_t got = ::read(fd, buffer_.data() + at, room);
      if (got < 0) {
        buffer_.resize(at);
        if (errno == EINTR) continue;
        error = tool_message(shown_, "", reason("cannot read"));
        return false;
      }
      buffer_.resize(at + static_cast<std::size_t>(got));
      if (got == 0) break;
      // Every source line makes at least one line of the base: past the limit, the base
      // would be refused whatever follows.
      for (std::size_t i = at; i < buffer_.size(); ++i) {
        const char c = buffer_[i];
        if (c == '\n' || (c == '\r' && (i + 1 == buffer_.size() || buffer_[i + 1] != '\n'))) ++line_ends;
      }
    }
    bytes_ = buffer_;
    return true;
  }

  std::string shown_;
  struct stat status_ {};
  MappedFile mapping_;
  std::string buffer_;
  std::string_view bytes_;
  bool cut_ = false;
};

bool ends_with_any_case(std::string_view s, std::string_view ending) {
  if (s.size() < ending.size()) return false;
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (tb::to_capital(s[s.size() - ending.size() + i]) != ending[i]) return false;
  }
  return true;
}

std::string last_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file of the base that exists and is not a regular file (a folder, a named pipe, a
// device) cannot be replaced; refused before anything is read.
bool base_files_replaceable(const std::string& name, std::string& error) {
  const TextBaseNames names = names_of_base(name);
  for (const std::string* file : {&names.text_name, &names.list_name, &names.index_name}) {
    struct stat status {};
    if (::stat(file->c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      error = tool_message(*file, "", "exists and is not a regular file");
      return false;
    }
  }
  return true;
}

// A source that is one of the files of the base being built.
bool is_own_file(const std::string& name, const struct stat& source) {
  const TextBaseNames names = names_of_base(name);
  for (const std::string* file : {&names.text_name, &names.list_name, &names.index_name}) {
    struct stat status {};
    if (::stat(file->c_str(), &status) == 0 && status.st_dev == source.st_dev && status.st_ino == source.st_ino) {
      return true;
    }
  }
  return false;
}

// A name under which the system shows a descriptor of the process that opens it.
bool names_a_descriptor(const std::string& absolute) {
  if (absolute == "/dev/stdin" || absolute == "/dev/stdout" || absolute == "/dev/stderr" ||
      absolute.rfind("/dev/fd/", 0) == 0) {
    return true;
  }
  // /proc/self/fd/N, /proc/PID/fd/N, /proc/PID/task/TID/fd/N and /proc/thread-self/fd/N.
  return absolute.rfind("/proc/", 0) == 0 && absolute.find("/fd/") != std::string::npos;
}

}  // namespace

bool source_can_be_read_again(const std::string& path, const struct stat& status) {
  if (path == "-" || !S_ISREG(status.st_mode)) return false;
  // A link to a descriptor's name is followed as far as links go (40, as the system does).
  std::filesystem::path at = absolute_path(path);
  for (int hops = 0; hops <= 40; ++hops) {
    if (names_a_descriptor(at.string())) return false;
    std::error_code failure;
    if (!std::filesystem::is_symlink(at, failure)) return true;
    const std::filesystem::path next = std::filesystem::read_symlink(at, failure);
    if (failure) return true;
    at = (next.is_absolute() ? next : at.parent_path() / next).lexically_normal();
  }
  return true;
}

std::string absolute_path(const std::string& path) {
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failure);
  return failure ? path : absolute.lexically_normal().string();
}

bool target_base_name(const std::string& argument, std::string& name, std::string& error) {
  name = argument;
  for (const std::string_view extension : {".TXT", ".LST", ".IDX"}) {
    if (ends_with_any_case(name, extension) && last_part(name).size() > extension.size()) {
      name.resize(name.size() - extension.size());
      break;
    }
  }
  const std::string last = last_part(name);
  if (last.empty() || last == "." || last == "..") {
    error = tool_message(argument.empty() ? std::string("\"\"") : argument, "",
                         "names no base: give the base's name, as in dir/NAME for dir/NAME.TXT");
    return false;
  }
  return true;
}

bool write_base_files(const std::string& name, const BaseFiles& files, std::string& error) {
  return replace_base_files(name, files, nullptr, error);
}

int build_base(const BuildRequest& request, std::ostream& err) {
  const std::vector<std::string> positional{request.source, request.name};
  const std::optional<std::string>& stopword_file = request.stopwords;
  const bool quiet = request.quiet;
  BuildOptions options;
  options.fold = request.fold;
  options.encoding = request.encoding;
  std::string name;
  std::string error;
  if (!target_base_name(positional[1], name, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  // An interrupted replace of the base is completed under the lock, before the new files
  // are written (replace_base_files).
  if (!base_files_replaceable(name, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  // A named pipe with nothing written to it yet is waited on, and the wait is told.
  const auto tell_pipe_wait = [&](const std::string& path) {
    return [&err, quiet, path] {
      if (!quiet) err << tool_message(path, "", kWaitingForAPipesWriter) << std::endl;
    };
  };
  if (stopword_file) {
    SourceBytes content;
    if (!content.read(*stopword_file, error, tell_pipe_wait(*stopword_file))) {
      err << error << '\n';
      return kExitTrouble;
    }
    // A list cut short would leave the words past the cut in the base without a word.
    if (content.cut()) {
      err << tool_message(content.shown(), "",
                          "too large for a stop-word list: it goes on past " +
                              with_commas(static_cast<long>(kLargestSourceBytes)) + " bytes")
          << '\n';
      return kExitTrouble;
    }
    options.stopwords = read_stopword_keys(content.bytes());
    if (content.changed()) {
      err << tool_message(content.shown(), "", "changed while it was read") << '\n';
      return kExitTrouble;
    }
  }
  SourceBytes source;
  if (!source.read(positional[0], error, tell_pipe_wait(positional[0]))) {
    err << error << '\n';
    return kExitTrouble;
  }
  if (is_own_file(name, source.status())) {
    err << tool_message(
               source.shown(), "",
               "is a file of the base " + escape_name(name) + " itself; build from a copy, or into another name")
        << '\n';
    return kExitTrouble;
  }
  // A file can be gone back to; standard input and a named pipe cannot.
  if (source_can_be_read_again(positional[0], source.status())) options.source_file = absolute_path(positional[0]);
  BaseFiles files;
  BuildReport report;
  const bool laid_out = build_base_files(source.bytes(), options, source.shown(), files, report, error);
  // Bytes that read as zeros where the file was cut short are not its text: the base stays.
  if (source.changed()) {
    err << tool_message(source.shown(), "", "changed while it was read: the base is left as it was") << '\n';
    return kExitTrouble;
  }
  // A text too large for one base is a set of volumes' to hold.
  const std::string as_volumes = "; build --volumes makes it a set of volumes";
  if (laid_out && source.cut()) {
    err << tool_message(source.shown(), "",
                        "too large for a text base: it goes on past " +
                            with_commas(static_cast<long>(kLargestSourceBytes)) +
                            " bytes, more than the text of the largest base takes up" + as_volumes)
        << '\n';
    return kExitTrouble;
  }
  if (!laid_out) {
    const bool too_large = report.lines > tb::kLargestFiveDigit || report.occurrences > tb::kLargestFiveDigit ||
                           report.words > tb::kLargestFiveDigit;
    err << error << (too_large ? as_volumes : "") << '\n';
    return kExitTrouble;
  }
  for (const std::string& warning : build_warnings(source.shown(), report, options.fold)) err << warning << '\n';
  const auto tell_waiting = [&](const LockWait& wait) {
    if (!quiet) err << tool_message(name, "", wait.told("another command on it to finish")) << std::endl;
  };
  if (!replace_base_files(name, files, tell_waiting, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  if (!quiet) err << build_summary(escape_name(name), report) << '\n';
  return kExitSuccess;
}

}  // namespace quaridex::tools
