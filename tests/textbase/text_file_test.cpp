/*
 * Checks a reader that delivers file bytes as text mode does: CR LF becomes LF and Ctrl-Z ends the
 * data. The reader works on an opened file or on an image in memory, and both must give the same
 * bytes and positions. A seek sets the position, and each read starts where the previous one
 * stopped, counting the stored bytes it took rather than those it delivered. A counter shared by
 * all readers shows how often a file was really asked, so the tests compare its value before and
 * after a read.
 */
#include "textbase/text_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::ScopedTempDir;

// One read after a seek to position. count is the number of stored bytes asked for, and
// position_after also counts stored bytes: "A\r\nB" read with count 4 delivers three bytes but
// ends at position 4.
struct ReadCase {
  const char* name;
  std::string_view file;
  std::int64_t position;
  int count;
  std::string_view delivered;
  std::int64_t position_after;
};

// Five bytes with Ctrl-Z at offset 2. Joined from pieces because in a literal "\x1aCD" the letters
// C and D would be taken as further hex digits of the escape. The cases below hold views of this
// string, so it has to outlive them.
const std::string kCtrlZText = std::string("AB") + kCtrlZ + "CD";

// A CR is judged by the byte after it, even when that byte lies beyond the count. Reading 3 bytes
// of "AB\r\nC" takes A, B and CR, drops the CR because LF follows, and stops at 3; the next read
// then delivers the LF. A one-byte read at CR LF is the exception: it takes both bytes and
// delivers the LF, so it does not return 0 in the middle of the data.
TEST(TextModeFileTest, ReadTranslatesLikeTextMode) {
  const ReadCase cases[] = {
      {"plain bytes", "HELLO", 0, 5, "HELLO", 5},
      {"CR LF inside becomes LF", "A\r\nB", 0, 4, "A\nB", 4},
      {"CR alone is kept", "A\rB", 0, 3, "A\rB", 3},
      {"CR CR LF keeps the first CR", "A\r\r\nB", 0, 5, "A\r\nB", 5},
      {"last CR before an LF is dropped and the LF waits", "AB\r\nC", 0, 3, "AB", 3},
      {"the waiting LF starts the next read", "AB\r\nC", 3, 2, "\nC", 5},
      {"last CR before another byte is kept", "AB\rC", 0, 3, "AB\r", 3},
      {"last CR at the end of the file is kept", "AB\r", 0, 3, "AB\r", 3},
      {"one-byte read of CR LF delivers the LF", "\r\nX", 0, 1, "\n", 2},
      {"short read at the end", "ABC", 1, 10, "BC", 3},
      {"read at the end delivers nothing", "ABC", 3, 4, "", 3},
      {"read past the end delivers nothing", "ABC", 9, 4, "", 9},
      {"a position before the start delivers nothing", "ABC", -15, 4, "", -15},
      {"Ctrl-Z ends the data; the whole piece counts as read", kCtrlZText, 0, 5, "AB", 5},
      {"Ctrl-Z first delivers nothing", kCtrlZText, 2, 3, "", 5},
      {"Ctrl-Z after the piece is not seen", kCtrlZText, 0, 2, "AB", 2},
      {"a CR before a Ctrl-Z is kept", std::string_view("A\r\x1a\r\n", 5), 0, 5, "A\r", 5},
      {"runs between several line ends", "ab\r\ncd\r\nef\rg", 0, 12, "ab\ncd\nef\rg", 12},
  };
  ScopedTempDir dir;
  for (const ReadCase& c : cases) {
    const std::string path = dir.write("case.bin", c.file);
    TextModeFile file;
    ASSERT_TRUE(file.open(path)) << c.name;
    file.seek(c.position);
    char buffer[32] = {};
    // The counter runs on across cases and tests, so only the difference has a meaning.
    const std::int64_t calls_before = text_mode_read_calls();
    const int delivered = file.read(buffer, c.count);
    EXPECT_EQ(std::string_view(buffer, static_cast<std::size_t>(delivered)), c.delivered) << c.name;
    EXPECT_EQ(file.position(), c.position_after) << c.name;
    // A negative position is turned away before the file is asked, while a read at or past the end
    // still costs one call.
    const std::int64_t calls = c.position < 0 ? 0 : 1;
    EXPECT_EQ(text_mode_read_calls() - calls_before, calls) << c.name << ": one pread a read";

    // The same read over an image of the file delivers the same and asks no file.
    TextModeFile image;
    image.open_image(c.file);
    image.seek(c.position);
    char from_image[32] = {};
    const std::int64_t image_calls_before = text_mode_read_calls();
    const int image_delivered = image.read(from_image, c.count);
    EXPECT_EQ(std::string_view(from_image, static_cast<std::size_t>(image_delivered)), c.delivered)
        << c.name << " (image)";
    EXPECT_EQ(image.position(), c.position_after) << c.name << " (image)";
    EXPECT_EQ(text_mode_read_calls(), image_calls_before) << c.name << ": an image makes no read call";
  }
}

// Reads of every position and length of a file made of the bytes that the rule treats
// apart (CR, LF, Ctrl-Z, others), each after a seek and as a run of reads after one seek:
// the image delivers what the file does, byte for byte, and leaves the same position.
TEST(TextModeFileTest, AnImageReadsAsTheFileOfItsBytes) {
  // CR stands in the alphabet twice, so that runs of CR and pairs of CR LF come up more often.
  const std::string alphabet = std::string("x\r\n\r") + kCtrlZ + "y";
  std::string bytes;
  unsigned seed = 7;
  for (int i = 0; i < 90; ++i) {
    // The fixed seed gives the same 90 bytes on every run, so a failure can be repeated. Unsigned
    // arithmetic wraps without harm, and the shift takes higher bits because the low bits of such
    // a generator repeat after few steps.
    seed = seed * 1103515245u + 12345u;
    bytes += alphabet[(seed >> 16) % alphabet.size()];
  }
  ScopedTempDir dir;
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("mixed.bin", bytes)));
  TextModeFile image;
  image.open_image(bytes);
  EXPECT_EQ(image.length(), file.length());
  // The last two positions are the end of the file, 90, and one byte past it, 91.
  for (int position = 0; position <= static_cast<int>(bytes.size()) + 1; ++position) {
    for (int count = 1; count <= 20; ++count) {
      file.seek(position);
      image.seek(position);
      // The second and third reads start from what the one before left behind, such as a waiting
      // LF or the stop after a Ctrl-Z. The seeks above clear that for the next count.
      for (int step = 0; step < 3; ++step) {
        char a[32];
        char b[32];
        const int from_file = file.read(a, count);
        const int from_image = image.read(b, count);
        ASSERT_EQ(std::string_view(b, static_cast<std::size_t>(from_image)),
                  std::string_view(a, static_cast<std::size_t>(from_file)))
            << "at " << position << ", " << count << " bytes, read " << step;
        ASSERT_EQ(image.position(), file.position()) << "at " << position << ", " << count << " bytes";
      }
    }
  }
}

// The first read takes A, B, Ctrl-Z and C, delivers two bytes and leaves the position at 4. The
// stop is a state apart from the position: it holds until a seek, even one that moves nowhere, and
// reading then goes on at offset 4 with D.
TEST(TextModeFileTest, CtrlZStopsLaterReadsUntilTheNextSeek) {
  ScopedTempDir dir;
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("z.bin", std::string("AB") + kCtrlZ + "CDEFGH")));
  char buffer[16];
  EXPECT_EQ(file.read(buffer, 4), 2);
  const std::int64_t calls_before = text_mode_read_calls();
  EXPECT_EQ(file.read(buffer, 4), 0) << "after a Ctrl-Z nothing is delivered";
  EXPECT_EQ(text_mode_read_calls(), calls_before) << "and the file is not even asked";
  file.skip(0);
  ASSERT_EQ(file.read(buffer, 2), 2) << "a relative seek ends the stop";
  EXPECT_EQ(std::string_view(buffer, 2), "DE") << "the four bytes taken by the first read stay read";
  file.seek(0);
  EXPECT_EQ(file.read(buffer, 2), 2) << "an absolute seek ends the stop";
}

TEST(TextModeFileTest, SkipMovesFromTheCurrentPosition) {
  ScopedTempDir dir;
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("s.bin", "0123456789")));
  char buffer[4];
  file.seek(2);
  ASSERT_EQ(file.read(buffer, 2), 2);
  // Counted from where the read ended: 2 + 2 + 3 = 7.
  file.skip(3);
  EXPECT_EQ(file.position(), 7);
  ASSERT_EQ(file.read(buffer, 2), 2);
  EXPECT_EQ(std::string_view(buffer, 2), "78");
}

TEST(TextModeFileTest, OpenLengthCloseAndMove) {
  ScopedTempDir dir;
  TextModeFile file;
  EXPECT_FALSE(file.open(dir.file("missing")));
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.length(), -1) << "a closed file has no length";
  char buffer[4];
  EXPECT_EQ(file.read(buffer, 4), 0) << "a closed file delivers nothing";

  ASSERT_TRUE(file.open(dir.write("f.bin", "ABCDEFG")));
  EXPECT_EQ(file.length(), 7);
  // A position other than 0 shows that the move carries it over to the new object.
  file.seek(3);
  TextModeFile moved(std::move(file));
  EXPECT_FALSE(file.is_open());  // NOLINT(bugprone-use-after-move): moved-from is closed by contract
  EXPECT_TRUE(moved.is_open());
  EXPECT_EQ(moved.position(), 3);
  ASSERT_EQ(moved.read(buffer, 2), 2);
  EXPECT_EQ(std::string_view(buffer, 2), "DE");
  moved.close();
  EXPECT_FALSE(moved.is_open());
  EXPECT_EQ(moved.handle(), -1);

  const std::string bytes = "0123";
  TextModeFile image;
  image.open_image(bytes);
  EXPECT_TRUE(image.is_open());
  EXPECT_EQ(image.length(), 4);
  TextModeFile moved_image(std::move(image));
  EXPECT_FALSE(image.is_open());  // NOLINT(bugprone-use-after-move): moved-from is closed by contract
  ASSERT_EQ(moved_image.read(buffer, 4), 4);
  EXPECT_EQ(std::string_view(buffer, 4), "0123");
  TextModeFile empty;
  // Being open cannot be judged by having bytes: this image has none and must still differ from a
  // closed file, whose length is -1.
  empty.open_image({});
  EXPECT_TRUE(empty.is_open()) << "an empty image is an empty file, not a closed one";
  EXPECT_EQ(empty.length(), 0);
  EXPECT_EQ(empty.read(buffer, 4), 0);
}

// On POSIX systems a read-only open of a folder or of /dev/null can succeed, so refusing them
// takes a check of the file type, and the errno expected here has to survive the closing of the
// handle.
TEST(TextModeFileTest, OpenRefusesWhatIsNotARegularFileWithoutWaiting) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  // A named pipe without a writer: an open that waited for one would hang the test.
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Row {
    const char* what;
    std::string path;
    int error;
  };
  const Row kRows[] = {
      {"a folder", dir.file("folder"), EISDIR},
      {"a named pipe", dir.file("pipe"), EINVAL},
      {"a device", "/dev/null", EINVAL},
      {"a missing file", dir.file("missing"), ENOENT},
  };
  for (const Row& row : kRows) {
    TextModeFile file;
    errno = 0;
    EXPECT_FALSE(file.open(row.path)) << row.what;
    EXPECT_EQ(errno, row.error) << row.what;
    EXPECT_FALSE(file.is_open()) << row.what;
    EXPECT_EQ(file.handle(), -1) << row.what;
  }
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("regular", "AB\r\nCD")));
  // Opening a pipe without waiting needs O_NONBLOCK, but the flag must not stay on the handle that
  // is kept for reading.
  EXPECT_EQ(fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0) << "a regular file is read as usual";
  char buffer[8];
  // Six stored bytes are asked for and five delivered, as CR LF becomes one LF.
  EXPECT_EQ(file.read(buffer, 6), 5);
}

TEST(TextModeFileTest, ReadBytesGivesTheStoredBytesAndLeavesThePosition) {
  ScopedTempDir dir;
  const std::string bytes = std::string("AB\r\n") + kCtrlZ + "Z";
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("f", bytes)));
  TextModeFile image;
  image.open_image(bytes);
  for (TextModeFile* f : {&file, &image}) {
    f->seek(1);
    char buffer[8] = {};
    // Eight bytes are asked for, but only the four from offset 2 to the end of the six-byte file
    // exist. Text-mode reading would have turned CR LF into LF and stopped at the Ctrl-Z.
    ASSERT_EQ(f->read_bytes(2, buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), std::string("\r\n") + kCtrlZ + "Z") << "no text-mode change";
    EXPECT_EQ(f->position(), 1);
    EXPECT_EQ(f->read_bytes(6, buffer, 2), 0) << "past the end";
    EXPECT_EQ(f->read_bytes(-1, buffer, 2), 0) << "before the start";
  }
}

// A read split into blocks would deliver the same bytes but raise the counter by more than one.
TEST(TextModeFileTest, LongReadsAreOneCallToo) {
  ScopedTempDir dir;
  const std::string bytes(1000, 'x');
  TextModeFile file;
  ASSERT_TRUE(file.open(dir.write("long.bin", bytes)));
  std::string buffer(1000, '\0');
  const std::int64_t calls_before = text_mode_read_calls();
  EXPECT_EQ(file.read(buffer.data(), 1000), 1000);
  EXPECT_EQ(text_mode_read_calls() - calls_before, 1);
  EXPECT_EQ(buffer, bytes);
}

}  // namespace
}  // namespace quaridex::textbase
