/*
 * Maps small files and reads them back through the mapping, after the descriptor is closed and, in
 * one test, after the file has been cut short. The order of the reads matters there, since a lost
 * page is noticed only when it is touched.
 */
#include "tools/base/mapped_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

int open_read_only(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

TEST(MappedFile, HoldsTheFilesBytes) {
  ScopedTempDir dir;
  const std::string bytes = "ABC\r\n\x1a" + std::string(5000, 'x');
  const int fd = open_read_only(dir.write("f.bin", bytes));
  ASSERT_GE(fd, 0);
  MappedFile whole;
  MappedFile first;
  MappedFile none;
  std::string error;
  // One descriptor serves three lengths: all 5006 bytes, a prefix of 4, and 0, which mmap itself
  // rejects and so needs its own path.
  ASSERT_TRUE(whole.map(fd, bytes.size(), error)) << error;
  ASSERT_TRUE(first.map(fd, 4, error)) << error;
  ASSERT_TRUE(none.map(fd, 0, error)) << error;
  ::close(fd);
  EXPECT_EQ(whole.bytes(), bytes) << "the mapping outlives the descriptor";
  EXPECT_EQ(first.bytes(), "ABC\r");
  EXPECT_TRUE(none.bytes().empty());
  EXPECT_FALSE(whole.changed());
}

// A file cut short while mapped: its lost pages read as zeros instead of ending the process
// with SIGBUS, and the mapping says that the file changed.
TEST(MappedFile, AFileThatShrinksWhileMappedReadsZerosAndSaysSo) {
  ScopedTempDir dir;
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string path = dir.write("shrinks.bin", std::string(static_cast<std::size_t>(3 * page), 'y'));
  const int fd = open_read_only(path);
  ASSERT_GE(fd, 0);
  MappedFile mapping;
  std::string error;
  ASSERT_TRUE(mapping.map(fd, static_cast<std::size_t>(3 * page), error)) << error;
  ::close(fd);
  // Leaves the first of three pages; the second and third lose their backing.
  ASSERT_EQ(::truncate(path.c_str(), page), 0);
  const std::string_view bytes = mapping.bytes();
  EXPECT_EQ(bytes[0], 'y') << "the page that is still there";
  // Still false, because only the surviving page has been read so far.
  EXPECT_FALSE(mapping.changed());
  // With pages of 4096 bytes this is offset 8199, inside the third page.
  EXPECT_EQ(bytes[static_cast<std::size_t>(2 * page + 7)], '\0') << "a lost page";
  EXPECT_EQ(bytes[static_cast<std::size_t>(page)], '\0') << "the other lost page";
  EXPECT_TRUE(mapping.changed());
}

}  // namespace
}  // namespace quaridex::tools
