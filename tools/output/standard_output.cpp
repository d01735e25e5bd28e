#include "tools/output/standard_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tools/cli/messages.hpp"

namespace quaridex::tools {

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

DescriptorBuffer::~DescriptorBuffer() { drain(); }

bool DescriptorBuffer::write_all(const char* bytes, std::size_t count) {
  while (count > 0 && error_ == 0) {
    const ssize_t wrote = ::write(fd_, bytes, count);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return error_ == 0;
}

bool DescriptorBuffer::drain() {
  const bool written = write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return written;
}

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize DescriptorBuffer::xsputn(const char* bytes, std::streamsize count) {
  if (error_ != 0) return 0;
  // A piece of a page or more with nothing buffered goes out as it stands: copying it
  // would only touch the buffer's pages to write the same bytes in one write all the same.
  constexpr std::streamsize kPageBytes = 4096;
  if (pptr() == pbase() && count >= kPageBytes) {
    return write_all(bytes, static_cast<std::size_t>(count)) ? count : 0;
  }
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (count <= room) {
    std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  // More than the buffer holds: what is buffered goes first, then the piece itself.
  if (!drain()) return 0;
  if (count < static_cast<std::streamsize>(buffer_.size())) {
    std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
    pbump(static_cast<int>(count));
    return count;
  }
  return write_all(bytes, static_cast<std::size_t>(count)) ? count : 0;
}

int DescriptorBuffer::sync() { return drain() ? 0 : -1; }

std::string write_error_message(int error) {
  if (error == 0 || error == EPIPE) return {};
  return std::string(kToolName) + ": write error: " + std::strerror(error);
}

}  // namespace quaridex::tools
