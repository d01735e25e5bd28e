// Standard output's buffer over a file descriptor: pieces of every size, some buffered and
// some written as they stand, reach the file whole and in the order they were given.
#include "tools/output/standard_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// Piece i of `size` bytes, each byte telling its piece and place apart from the others'.
std::string piece(std::size_t i, std::size_t size) {
  std::string bytes(size, ' ');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('a' + (i * 7 + k) % 26);
  return bytes;
}

TEST(DescriptorBuffer, PiecesOfEverySizeArriveWholeAndInOrder) {
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
  };
  const Case cases[] = {
      {"small pieces only", {1, 10, 200, 4095}},
      {"a page with nothing buffered, then small ones", {4096, 3, 4096, 5}},
      {"a page after buffered bytes", {7, 4096, 4097, 1}},
      {"pieces past the buffer's size", {65536, 65537, 2, 100000, 3}},
      {"buffered bytes filled past the buffer by a piece", {60000, 10000, 4096, 60000}},
      {"one byte at a time after a long piece", {70000, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string path = dir.file("out");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << c.what;
    std::string expected;
    {
      DescriptorBuffer buffer(fd);
      std::ostream out(&buffer);
      for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const std::string bytes = piece(i, c.sizes[i]);
        if (bytes.size() == 1) {
          out.put(bytes[0]);
        } else {
          out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        expected += bytes;
      }
      out.flush();
      EXPECT_TRUE(out.good()) << c.what;
      EXPECT_EQ(buffer.error(), 0) << c.what;
    }
    ::close(fd);
    const std::string written = testing::read_file(path);
    EXPECT_EQ(written.size(), expected.size()) << c.what;
    EXPECT_TRUE(written == expected) << c.what;
  }
}

}  // namespace
}  // namespace quaridex::tools
