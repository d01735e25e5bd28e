#pragma once
// A regular file mapped into memory read only, for commands that read a whole base and want
// it without copying. A file that shrinks while it is mapped cannot bring the command down:
// touching a page past its new end would raise SIGBUS, and a handler maps a page of zeros
// there instead and notes that the file changed; the caller then reports it.
#include <cstddef>
#include <string>
#include <string_view>

namespace quaridex::tools {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `length` bytes of the open file `fd` (which stays the caller's to close).
  // A length of 0 maps nothing and gives empty bytes. False with `error` set (the reason
  // only) when the mapping fails.
  bool map(int fd, std::size_t length, std::string& error);

  std::string_view bytes() const { return {static_cast<const char*>(address_), length_}; }

  // Lets the mapping go, as the end of the value does: its bytes are empty from then on.
  void unmap();

  // True once a page of the mapping was found gone (the file shrank): its bytes read as 0.
  bool changed() const;

 private:
  void* address_ = nullptr;
  std::size_t length_ = 0;
  int slot_ = -1;  // the mapping's place in the table the signal handler looks in
};

}  // namespace quaridex::tools
