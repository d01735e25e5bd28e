#pragma once
// What every subcommand of quaridex-base shares: the names of a base's files, reading a
// whole file, and the form of its messages ("quaridex-base: FILE: place: fault").
#include <cstddef>
#include <string>
#include <string_view>

namespace quaridex::tools {

inline constexpr std::string_view kToolName = "quaridex-base";

struct BaseFileNames {
  std::string text;   // NAME.TXT
  std::string list;   // NAME.LST
  std::string index;  // NAME.IDX
};
BaseFileNames base_file_names(const std::string& name);

// Reads the whole of `path` ("-" is standard input) into `content`, at most `most` bytes:
// a longer file (or an endless stream, such as /dev/zero) is a fault, read no further than
// that. Returns false with `error` holding the whole message (tool name, file, reason)
// when it cannot.
bool read_whole_file(const std::string& path, std::string& content, std::string& error, std::size_t most);

// The same from the open descriptor `fd`, which stays open; `shown` names it in messages.
bool read_whole_descriptor(int fd, const std::string& shown, std::string& content, std::string& error,
                           std::size_t most);

// The most a small file of the tool's own takes: a set's listing, a journal.
inline constexpr std::size_t kLargestSmallFile = 1u << 20;

// `n` with a comma between groups of three digits: 5,641.
std::string with_commas(long n);

// `n` with commas and the word that goes with it: "1 line", "5,641 lines".
std::string counted(long n, std::string_view one, std::string_view many);

// "quaridex-base: FILE: fault" or, with a place, "quaridex-base: FILE: place: fault". The
// file name is escaped (escape_name); the place and the fault are the caller's to escape.
std::string tool_message(std::string_view file, std::string_view place, std::string_view fault);

}  // namespace quaridex::tools
