#pragma once
// The names of a base's files, the reading of a whole small file and the writing of bytes
// whole, as every part of quaridex-base takes them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "textbase/text_base.hpp"

namespace quaridex::tools {

using textbase::names_of_base;
using textbase::TextBaseNames;

// Opens `path` for reading, as a source or a list the user named ("-" is standard input,
// descriptor 0, which stays open). A named pipe is read as it is written to: where nothing
// has been written to it yet, `before_waiting` is called before the open waits for its
// writer, so that the wait is told rather than silent. -1 with errno set when it cannot be
// opened.
int open_named_input(const std::string& path, const std::function<void()>& before_waiting);
// What a build says as it waits so: "quaridex-base: FILE: a named pipe: waiting for what is
// written to it".
inline constexpr std::string_view kWaitingForAPipesWriter = "a named pipe: waiting for what is written to it";

// Reads the whole of `path` ("-" is standard input) into `content`, at most `most` bytes:
// a longer file (or an endless stream, such as /dev/zero) is a fault, read no further than
// that. Returns false with `error` holding the whole message (tool name, file, reason)
// when it cannot.
bool read_whole_file(const std::string& path, std::string& content, std::string& error, std::size_t most,
                     const std::function<void()>& before_waiting = {});

// The same from the open descriptor `fd`, which stays open; `shown` names it in messages.
bool read_whole_descriptor(int fd, const std::string& shown, std::string& content, std::string& error,
                           std::size_t most);

// Writes all of `bytes` to `fd`, again where a write is cut short or interrupted. False
// with errno set when a write fails (EFBIG beyond the file size limit, with SIGXFSZ ignored).
bool write_all(int fd, std::string_view bytes);

// The most a small file of the tool's own takes: a set's listing, a journal.
inline constexpr std::size_t kLargestSmallFile = 1u << 20;

}  // namespace quaridex::tools
