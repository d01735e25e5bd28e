#pragma once
// Standard output of quaridex-base: a stream buffer over a file descriptor that writes in
// large pieces and remembers why a write failed, so that a full disk or a closed
// descriptor is reported instead of lost.
#include <array>
#include <streambuf>
#include <string>

namespace quaridex::tools {

class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;

  // The errno of the first write that failed, 0 while every write succeeded. Once a write
  // has failed, nothing more is written.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool write_all(const char* bytes, std::size_t count);
  bool drain();

  int fd_;
  int error_ = 0;
  // Left unset: a page of it is touched only once output reaches it.
  std::array<char, 1 << 16> buffer_;
};

// The message for a failed write to standard output ("quaridex-base: write error: ...");
// empty for a closed pipe, which ends the command quietly, as `| head` expects.
std::string write_error_message(int error);

}  // namespace quaridex::tools
