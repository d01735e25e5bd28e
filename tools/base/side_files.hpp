#pragma once
// The files quaridex-base finds beside a base or a set (its lock, its journal, a set's
// listing), taken as hostile input: acted on only when each is a regular file, reached by
// no symbolic link, and owned by the caller or by the owner of the base's files. Anything
// else is refused with a message that names the file and says why, and left as it is.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/base/files.hpp"

namespace quaridex::tools {

// The owner of a base's files: of its text file `text_file` (for a set, the first volume's);
// -1 while it does not exist.
uid_t owner_of_base(const std::string& text_file);

// Opens the side file `path` (`what` it should be, as "a journal") for reading. True with
// `fd` open, or with `fd` -1 when there is no such file; false with `error` (the whole
// message) when it is there and may not be acted on. `done` is what a file of an untrusted
// owner is told it was not (untrusted_owner_fault).
bool open_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, int& fd,
                            std::string& error, std::string_view done = "not acted on");

// The same, reading it whole (at most `most` bytes): `exists` false when absent.
bool read_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, bool& exists,
                            std::string& content, std::string& error, std::size_t most = kLargestSmallFile);

// Who a file owned by `owner` is and is not of: "owned by user 1001, neither you (user
// 1000) nor the owner of the base (user 1002)", the base's owner left out where it is the
// caller or there is no base yet.
std::string owner_text(uid_t owner, uid_t base_owner);

// Why the file `path`, owned by `owner`, is not acted on, and what the caller can do: "owned
// by user 1001, neither you (user 1000) nor the owner of the base (user 1002): not acted
// on; remove it if it is not meant to be there". Where the caller may not remove it (a
// sticky folder, neither the caller's nor the file's, the caller not root) the way out
// named is another name or another folder. `done` says what was not done with it.
std::string untrusted_owner_fault(const std::string& path, uid_t owner, uid_t base_owner,
                                  std::string_view done = "not acted on");

// True when the caller may not remove `path` because its folder is sticky: neither the file
// nor the folder is the caller's, and the caller is not root.
bool kept_by_sticky_folder(const std::string& path, uid_t owner);

// A file a journal or a shrinking build would remove or rename over: true when it may be,
// being absent, a regular file or a symbolic link (removed as itself, never followed) of a
// trusted owner. False with `error` otherwise.
bool may_replace_or_remove(const std::string& path, uid_t base_owner, std::string& error);

}  // namespace quaridex::tools
