/*
 * Builds tiny bases in a temporary folder and checks how their three files are named, opened and
 * measured. write_base lays down a base of one text line, one word and one record; the tests then
 * look it up in another case, swap one file for something that is no regular file, or stretch the
 * index far past its limit. Results come back through map_base and its error text, or through the
 * warnings of the image.
 */
#include "tools/base/base_image.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

void write_base(const ScopedTempDir& dir, const std::string& stem) {
  dir.write(stem + ".TXT", std::string(4, ' ') + std::string(72, 'x') + "\r\n");
  dir.write(stem + ".LST", "X                     1");
  dir.write(stem + ".IDX", "       1 1    0");
}

TEST(BaseImage, NamesAreTheProgramsNamesFoundInAnyCase) {
  ScopedTempDir dir;
  write_base(dir, "Bible");
  struct Case {
    std::string name;
    TextBaseNames expected;
  };
  // A given extension is dropped before the three names are formed, so bible.txt finds the same
  // files as BIBLE. Where nothing matches, as with NONE, the name is kept as typed with capital
  // extensions.
  const Case cases[] = {
      {dir.file("BIBLE"), {dir.file("Bible.TXT"), dir.file("Bible.LST"), dir.file("Bible.IDX")}},
      {dir.file("bible.txt"), {dir.file("Bible.TXT"), dir.file("Bible.LST"), dir.file("Bible.IDX")}},
      {dir.file("Bible"), {dir.file("Bible.TXT"), dir.file("Bible.LST"), dir.file("Bible.IDX")}},
      {dir.file("NONE"), {dir.file("NONE.TXT"), dir.file("NONE.LST"), dir.file("NONE.IDX")}},
  };
  for (const Case& c : cases) {
    const TextBaseNames names = resolve_base_names(c.name);
    EXPECT_EQ(names.text_name, c.expected.text_name) << c.name;
    EXPECT_EQ(names.list_name, c.expected.list_name) << c.name;
    EXPECT_EQ(names.index_name, c.expected.index_name) << c.name;
  }
  MappedBase base;
  std::string error;
  ASSERT_TRUE(map_base(dir.file("bible"), base, error)) << error;
  const BaseImage image = base.image();
  EXPECT_EQ(image.record_count(), 1);
  EXPECT_EQ(image.entry_word(1), "X");
  EXPECT_EQ(image.line_count(), 1);
}

// Opening a pipe for reading normally blocks until a writer comes, and /dev/zero has no end, so a
// lost check would show as a hang rather than a failed comparison.
TEST(BaseImage, AFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  ScopedTempDir dir;
  write_base(dir, "B");
  const std::string name = dir.file("B");
  struct Case {
    const char* what;
    std::function<void()> make;  // replaces one of the files
    std::string path;
    std::string fault;
  };
  const Case cases[] = {
      {"a named pipe",
       [&] {
         std::filesystem::remove(name + ".IDX");
         // ASSERT leaves only this lambda; the loop below still runs its checks.
         ASSERT_EQ(::mkfifo((name + ".IDX").c_str(), 0600), 0);
       },
       name + ".IDX", "a named pipe, not a file of a base"},
      {"a folder",
       [&] {
         std::filesystem::remove(name + ".TXT");
         std::filesystem::create_directory(name + ".TXT");
       },
       name + ".TXT", "a folder, not a file of a base"},
      {"a device",
       [&] {
         std::filesystem::remove(name + ".LST");
         std::filesystem::create_symlink("/dev/zero", name + ".LST");
       },
       name + ".LST", "a device, not a file of a base"},
  };
  for (const Case& c : cases) {
    write_base(dir, "C");
    c.make();
    MappedBase base;
    std::string error;
    EXPECT_FALSE(map_base(name, base, error)) << c.what;
    EXPECT_EQ(error, "quaridex-base: " + c.path + ": " + c.fault) << c.what;
    std::string warning;
    EXPECT_FALSE(inspect_base_file(c.path, 1000, warning, error)) << c.what;
    EXPECT_EQ(error, "quaridex-base: " + c.path + ": " + c.fault) << c.what;
    // Removes the pipe, the folder or the link itself, not the link's target. It must come before
    // write_base, which puts plain files back under the same names for the next case.
    std::filesystem::remove_all(c.path);
    write_base(dir, "B");
  }
}

TEST(BaseImage, AFileLongerThanABaseHoldsIsMappedUpToTheMostAndWarnedOf) {
  ScopedTempDir dir;
  write_base(dir, "B");
  const std::string index = dir.file("B.IDX");
  // 2^32 is also a length that would come out as 0 if it were cut to 32 bits.
  const long long padded = 1LL << 32;  // a sparse file of 4 GiB
  ASSERT_EQ(::truncate(index.c_str(), static_cast<off_t>(padded)), 0);
  MappedBase base;
  std::string error;
  ASSERT_TRUE(map_base(dir.file("B"), base, error)) << error;
  const BaseImage image = base.image();
  EXPECT_EQ(static_cast<long long>(image.index.size()), textbase::kMostIndexFileBytes);
  // The count follows from the capped size: the zeros after the single real entry count as records
  // too.
  EXPECT_EQ(image.record_count(), textbase::kMostRecords);
  ASSERT_EQ(image.warnings.size(), 1u);
  EXPECT_EQ(image.warnings[0], "quaridex-base: " + index + ": warning: 4294967296 bytes, more than a base has (" +
                                   std::to_string(textbase::kMostIndexFileBytes) + "); read up to there");
}

}  // namespace
}  // namespace quaridex::tools
