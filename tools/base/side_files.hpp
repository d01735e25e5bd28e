#pragma once
// The files quaridex-base finds beside a base or a set (its lock, its journal, a set's
// listing), taken as hostile input: acted on only when each is a regular file, reached by
// no symbolic link, and owned by the caller or by the owner of the base's files. Anything
// else is refused with a message that names the file and says why, and left as it is.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace quaridex::tools {

// The owner of a base's files: of its text file `text_file` (for a set, the first volume's);
// -1 while it does not exist.
uid_t owner_of_base(const std::string& text_file);

// Opens the side file `path` (`what` it should be, as "a journal") for reading. True with
// `fd` open, or with `fd` -1 when there is no such file; false with `error` (the whole
// message) when it is there and may not be acted on.
bool open_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, int& fd,
                            std::string& error);

// The same, reading it whole (at most kLargestSmallFile bytes): `exists` false when absent.
bool read_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, bool& exists,
                            std::string& content, std::string& error);

// Why a file owned by `owner` is not acted on: "owned by user 1001, neither you (user
// 1000) nor the owner of the base (user 1000): not acted on".
std::string untrusted_owner_fault(uid_t owner, uid_t base_owner);

// A file a journal or a shrinking build would remove or rename over: true when it may be,
// being absent, a regular file or a symbolic link (removed as itself, never followed) of a
// trusted owner. False with `error` otherwise.
bool may_replace_or_remove(const std::string& path, uid_t base_owner, std::string& error);

}  // namespace quaridex::tools
