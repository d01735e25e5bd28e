#include "tools/base/side_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "textbase/base_guard.hpp"
#include "tools/base/files.hpp"
#include "tools/base/held_files.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

std::string user_text(uid_t uid) { return "user " + std::to_string(uid); }

// What is wrong with a file of another kind than a side file's (`kind`, "a folder, not a
// journal"), `done` what was not done with it; where another user's such file is kept there
// by a sticky folder, also whose it is and the way out.
std::string kept_elsewhere(const std::string& path, const std::string& kind, uid_t owner, uid_t base_owner,
                           std::string_view done) {
  if (tb::trusted_owner(owner, base_owner) || !kept_by_sticky_folder(path, owner))
    return kind + ": " + std::string(done);
  return kind + ", " + untrusted_owner_fault(path, owner, base_owner, done);
}

}  // namespace

uid_t owner_of_base(const std::string& text_file) { return tb::file_owner(text_file); }

bool kept_by_sticky_folder(const std::string& path, uid_t owner) {
  const uid_t caller = ::geteuid();
  if (caller == 0 || owner == caller) return false;
  std::string folder = tb::folder_of(path);
  if (folder.empty()) folder = ".";
  struct stat status {};
  return ::stat(folder.c_str(), &status) == 0 && (status.st_mode & S_ISVTX) != 0 && status.st_uid != caller;
}

namespace {

// The side file at `path` as a read takes it: the one it holds, where it holds it
// (tools/base/held_files.hpp), as it was when the read knew its base whole; else as the name
// gives it now.
tb::SideFile side_file_of_the_read(const std::string& path) {
  int fd = -1;
  const HeldOpen held = open_held(path, fd);
  if (held == HeldOpen::kNotHeld) return tb::open_side_file(path);
  if (held == HeldOpen::kAbsent) return {};
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return {tb::SideFileKind::kUnreadable, -1, 0, error};
  }
  // Only regular files, reached by no link, are held.
  return {tb::SideFileKind::kRegular, fd, status.st_uid, 0};
}

}  // namespace

std::string owner_text(uid_t owner, uid_t base_owner) {
  std::string text = "owned by " + user_text(owner) + ", neither you (" + user_text(::geteuid()) + ")";
  if (base_owner != static_cast<uid_t>(-1) && base_owner != ::geteuid()) {
    text += " nor the owner of the base (" + user_text(base_owner) + ")";
  }
  return text;
}

std::string untrusted_owner_fault(const std::string& path, uid_t owner, uid_t base_owner, std::string_view done) {
  const std::string fault = owner_text(owner, base_owner) + ": " + std::string(done) + "; ";
  // The sticky bit of a shared folder such as /tmp keeps the file where another user put
  // it: the advice to remove it would be advice the caller cannot take.
  if (!kept_by_sticky_folder(path, owner)) return fault + "remove it if it is not meant to be there";
  const std::string who = owner == 0 ? "root" : user_text(owner) + ", root";
  return fault + "in this sticky folder only " + who +
         " or the folder's owner can remove it: build under another name or in another folder";
}

bool open_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, int& fd,
                            std::string& error, std::string_view done) {
  fd = -1;
  const tb::SideFile file = side_file_of_the_read(path);
  if (file.kind == tb::SideFileKind::kAbsent) return true;
  if (file.kind == tb::SideFileKind::kUnreadable) {
    error = tool_message(path, "", std::string("cannot open: ") + std::strerror(file.error));
    return false;
  }
  if (file.kind != tb::SideFileKind::kRegular) {
    const std::string kind = std::string(tb::side_file_kind_text(file.kind)) + ", not " + std::string(what);
    error = tool_message(path, "", kept_elsewhere(path, kind, file.owner, base_owner, "not acted on"));
    return false;
  }
  if (!tb::trusted_owner(file.owner, base_owner)) {
    ::close(file.fd);
    error = tool_message(path, "", untrusted_owner_fault(path, file.owner, base_owner, done));
    return false;
  }
  fd = file.fd;
  return true;
}

bool read_trusted_side_file(const std::string& path, std::string_view what, uid_t base_owner, bool& exists,
                            std::string& content, std::string& error, std::size_t most) {
  int fd = -1;
  exists = false;
  if (!open_trusted_side_file(path, what, base_owner, fd, error)) return false;
  if (fd < 0) return true;
  exists = true;
  const bool read = read_whole_descriptor(fd, path, content, error, most);
  ::close(fd);
  return read;
}

bool may_replace_or_remove(const std::string& path, uid_t base_owner, std::string& error) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return true;
  if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
    const std::string kind =
        std::string(tb::side_file_kind_text(S_ISDIR(status.st_mode)    ? tb::SideFileKind::kFolder
                                            : S_ISFIFO(status.st_mode) ? tb::SideFileKind::kPipe
                                                                       : tb::SideFileKind::kDevice)) +
        ", not a file of the base";
    error = tool_message(path, "", kept_elsewhere(path, kind, status.st_uid, base_owner, "not acted on"));
    return false;
  }
  if (!tb::trusted_owner(status.st_uid, base_owner)) {
    error = tool_message(path, "", untrusted_owner_fault(path, status.st_uid, base_owner));
    return false;
  }
  return true;
}

}  // namespace quaridex::tools
