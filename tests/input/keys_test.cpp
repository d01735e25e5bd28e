/*
 * Checks how console keystrokes, redirected bytes, the values of a hook and a single handed-back
 * key turn into key codes. Most tests script the fixture's keyboard or standard input, read as
 * many codes as they expect and compare: ordinary keys keep their value, extended ones become 256
 * plus the scan code, and -1 marks the end of the input. The last test wraps the fixture's
 * keyboard and installs a counting console, to check that the screen is presented before each
 * read.
 */
#include "input/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "screen/video.hpp"
#include "support/fixture.hpp"

namespace quaridex::input {
namespace {

using platform::extended_key;
using platform::KeyStroke;
using platform::ordinary_key;
using platform::ScriptExhausted;
using testing::QuaridexTest;

class KeysTest : public QuaridexTest {};

// Makes exactly count reads, so the length of a row's expected list decides how often the reader
// is called. Trailing -1 entries thus check that the end of the input repeats.
std::vector<KeyCode> read_keys(std::size_t count, KeyCode (*reader)()) {
  std::vector<KeyCode> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back(reader());
  return keys;
}

TEST_F(KeysTest, APendingKeyComesFirstAndOnlyOnce) {
  set_pending_key(65);
  EXPECT_EQ(get_key(), 65) << "nothing is scripted, so a read would have thrown";
  keys_.add_text("B");
  EXPECT_EQ(get_key(), 66) << "the slot is empty again";

  // A pending 0 must count as a key. If 0 meant an empty slot, get_key would go on to the
  // keyboard, whose script is used up, and throw.
  set_pending_key(0);
  EXPECT_EQ(get_key(), 0) << "0 can come only from the slot";
}

// An extended key gives 256 plus its scan code: Left is 256 + 75 = 331, Del 256 + 83 = 339. The
// end that Ctrl-Z signals is not lasting, as the next read gives the A behind it.
TEST_F(KeysTest, ConsoleKeysBecomeKeyCodes) {
  struct Row {
    const char* name;
    std::vector<KeyStroke> keys;
    std::vector<KeyCode> expected;
  };
  const std::vector<Row> rows = {
      {"Left", {extended_key(platform::kScanLeft)}, {331}},
      {"Del", {extended_key(platform::kScanDel)}, {339}},
      {"Right and Ins", {extended_key(platform::kScanRight), extended_key(platform::kScanIns)}, {333, 338}},
      {"a byte above 127 is unsigned", {ordinary_key(200)}, {200}},
      {"letters, Enter", {ordinary_key('Q'), ordinary_key('\r')}, {81, 13}},
      {"Ctrl-Z typed at the console ends the input", {ordinary_key(26), ordinary_key('A')}, {-1, 65}},
      {"an extended key whose scan code is 26 is not Ctrl-Z", {extended_key(26)}, {256 + 26}},
  };
  for (const Row& row : rows) {
    keys_.add(row.keys);
    EXPECT_EQ(read_keys(row.expected.size(), get_key), row.expected) << row.name;
    // A scan code left unread would turn up as the first key of the next row.
    EXPECT_EQ(keys_.keys_left(), 0u) << row.name;
  }
}

TEST_F(KeysTest, RedirectedBytesBecomeKeyCodes) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> expected;
  };
  // Strings with a zero byte need their length given, or the literal would end at the zero. In the
  // last row a 0 without a scan code behind it must give -1 itself, not 256 plus the end value.
  const std::vector<Row> rows = {
      {"0, 75 is Left", std::string("\0K", 2), {331, -1}},
      {"0, 83 is Del", std::string("\0S", 2), {339, -1}},
      {"200 stays 200", "\xc8", {200, -1}},
      {"Ctrl-Z is an ordinary byte here",
       "\x1a"
       "A",
       {26, 65, -1}},
      {"the end stays the end", "", {-1, -1, -1}},
      {"the input ending inside an extended key", std::string("\0", 1), {-1, -1}},
  };
  for (const Row& row : rows) {
    keys_.redirect_stdin(row.bytes);
    EXPECT_EQ(read_keys(row.expected.size(), get_key), row.expected) << row.name;
  }
}

// A line feed is dropped only directly behind a carriage return. In A CR LF LF B the CR gives 10,
// the first LF is skipped and the second gives another 10. In CR CR LF each CR gives its own 10.
TEST_F(KeysTest, LineKeysTurnCarriageReturnIntoLineFeedAndSkipTheLineFeedOfCrLf) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> expected;
  };
  const std::vector<Row> rows = {
      {"Q CR LF", "Q\r\n", {81, 10, -1, -1, -1}},
      {"a bare line feed ends a line", "A\nB\n\n", {65, 10, 66, 10, 10, -1}},
      {"CR LF LF is two line ends", "A\r\n\nB", {65, 10, 10, 66, -1}},
      {"a lone CR", "\r", {10, -1}},
      {"CR CR LF", "\r\r\n", {10, 10, -1}},
  };
  for (const Row& row : rows) {
    keys_.redirect_stdin(row.bytes);
    EXPECT_EQ(read_keys(row.expected.size(), get_line_key), row.expected) << row.name;
  }
}

// At the console only Enter ends a line: 13 becomes 10, while a typed 10 is passed over wherever
// it stands, even twice in a row.
TEST_F(KeysTest, EnterAtTheConsoleIsALineFeedForTheEditorAndCtrlJIsSkipped) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<KeyCode> expected;
  };
  const std::vector<Row> rows = {
      {"Enter", "x\r", {'x', 10}},
      {"Ctrl-J is no line end at the keyboard", "x\ny\r", {'x', 'y', 10}},
      {"nor behind Enter", "\r\n\nz", {10, 'z'}},
  };
  for (const Row& row : rows) {
    keys_.add_text(row.text);
    EXPECT_EQ(read_keys(row.expected.size(), get_line_key), row.expected) << row.name;
    EXPECT_EQ(keys_.keys_left(), 0u) << row.name;
  }
  // A line feed handed back through the slot is no line end either.
  set_pending_key(10);
  keys_.add_text("q");
  EXPECT_EQ(get_line_key(), 'q');
}

// The hook is a plain function without arguments, so its script and position live at namespace
// scope, and a test has to set both before use. Past the end of the script it returns -1.
std::vector<int> hook_script;
std::size_t hook_next = 0;
int scripted_hook() { return hook_next < hook_script.size() ? hook_script[hook_next++] : -1; }

TEST_F(KeysTest, AHookReplacesTheByteReaders) {
  hook_script = {65, 0, 72, 13, 0, -1};
  hook_next = 0;
  keys_.redirect_stdin("ZZZ");
  set_key_reader_hook(scripted_hook);
  // The hook's values are joined like redirected bytes: 0 and 72 make one key, 256 + 72, and the 0
  // followed by -1 gives just the end.
  EXPECT_EQ(read_keys(4, get_key), (std::vector<KeyCode>{65, 256 + 72, 13, -1}));
  EXPECT_EQ(keys_.stdin_left(), 3u) << "standard input was not read";
  // A null hook hands reading back to standard input, where the first Z is still waiting.
  set_key_reader_hook(nullptr);
  EXPECT_EQ(get_key(), 'Z');
}

// An extended key gives character 0 and its scan code; an ordinary one gives both its character
// and the scan code of its key. Starting at -1 shows that both values are set.
TEST_F(KeysTest, ReadKeyScanGivesCharacterAndScanCode) {
  keys_.add(extended_key(platform::kScanUp));
  keys_.add_text("r");
  int character = -1;
  int scan = -1;
  EXPECT_EQ(read_key_scan(character, scan), 1);
  EXPECT_EQ(character, 0);
  EXPECT_EQ(scan, 72);
  EXPECT_EQ(read_key_scan(character, scan), 1);
  EXPECT_EQ(character, 114);
  EXPECT_EQ(scan, platform::scan_code_for('r'));
}

// An extended key must go as a whole: a leftover 72 would be read as the letter H by the next
// reader.
TEST_F(KeysTest, WaitForKeyTakesOneWholeKeyAndLeavesNothing) {
  keys_.add(extended_key(platform::kScanUp));
  wait_for_key();
  EXPECT_EQ(keys_.keys_left(), 0u) << "no scan code is left behind";
  keys_.add_text("ab");
  wait_for_key();
  EXPECT_EQ(keys_.keys_left(), 1u) << "only one key is taken";
}

// An exhausted script throws where a real keyboard would block, so the exception stands for
// waiting.
TEST_F(KeysTest, WaitForKeyWaitsWhenNoKeyComes) { EXPECT_THROW(wait_for_key(), ScriptExhausted); }

TEST_F(KeysTest, KeyWaitingRemovesNothing) {
  keys_.add_text("a");
  EXPECT_EQ(key_waiting(), 1);
  EXPECT_EQ(key_waiting(), 1);
  EXPECT_EQ(keys_.keys_left(), 1u);
}

TEST_F(KeysTest, TheEchoShowsCharactersButNotExtendedKeys) {
  // Colours 5 and 7 make the attribute byte 0x57 that the cells are compared with.
  screen::set_attribute(5, 7);
  screen::clear_screen();
  screen::goto_xy(52, 21);
  keys_.add_text("e");
  keys_.add(extended_key(platform::kScanUp));
  keys_.add_text("\r");
  EXPECT_EQ(read_console_char_with_echo(), 'e');
  EXPECT_EQ(console_.cell(52, 21), (platform::Cell{'e', 0x57}));
  EXPECT_EQ(console_.cursor_column(), 53);
  EXPECT_EQ(read_console_char_with_echo(), 0);
  // The scan code arrives in a call of its own, and 72 is also the letter H, so the echo has to
  // know that a 0 came just before.
  EXPECT_EQ(read_console_char_with_echo(), 72) << "the Up arrow's scan code";
  EXPECT_EQ(read_console_char_with_echo(), 13);
  EXPECT_EQ(console_.cell(53, 21), (platform::Cell{' ', 0x57})) << "no H from the arrow, nothing for Enter";
  EXPECT_EQ(console_.cursor_column(), 53);
}

TEST_F(KeysTest, ReadConsoleCharGivesExtendedKeysAsTwoBytes) {
  keys_.add(extended_key(platform::kScanDel));
  EXPECT_EQ(read_console_char(), 0);
  EXPECT_EQ(read_console_char(), 83);
}

// A console that counts how often it was shown, and a keyboard that notes every read the
// console was not shown before.
class CountingConsole final : public platform::Console {
 public:
  bool colour() const override { return true; }
  void bell() override {}
  void present() override { ++presents; }
  int presents = 0;
};

// Passes each call on to the wrapped keyboard, noting the reads first. The two queries,
// key_waiting and stdin_is_console, take no key and are not counted.
class PaintCheckingKeyboard final : public platform::Keyboard {
 public:
  PaintCheckingKeyboard(platform::Keyboard& keys, CountingConsole& console) : keys_(keys), console_(console) {}
  platform::KeyStroke read_keystroke() override {
    note_read();
    return keys_.read_keystroke();
  }
  std::uint8_t read_console_byte() override {
    note_read();
    return keys_.read_console_byte();
  }
  bool key_waiting() override { return keys_.key_waiting(); }
  bool stdin_is_console() override { return keys_.stdin_is_console(); }
  int read_stdin_byte() override {
    note_read();
    return keys_.read_stdin_byte();
  }
  int reads = 0;
  int unpainted_reads = 0;

 private:
  // A read is painted only if present was called since the read before it. With presents at 1 the
  // first read passes, but a second one at 1 counts as unpainted.
  void note_read() {
    ++reads;
    if (console_.presents == presents_seen_) ++unpainted_reads;
    presents_seen_ = console_.presents;
  }
  platform::Keyboard& keys_;
  CountingConsole& console_;
  // Starting at 0 makes a first read without any present count as unpainted too.
  int presents_seen_ = 0;
};

TEST_F(KeysTest, TheScreenIsShownBeforeEveryRead) {
  CountingConsole console;
  PaintCheckingKeyboard keyboard(keys_, console);
  platform::install_console(&console);
  platform::install_keyboard(&keyboard);
  keys_.add_text("a");
  keys_.add(extended_key(platform::kScanLeft));
  keys_.add_text("bcde");
  int character = 0;
  int scan = 0;
  EXPECT_EQ(get_key(), 'a');
  EXPECT_EQ(get_key(), 331);
  wait_for_key();
  read_key_scan(character, scan);
  read_console_char();
  read_console_char_with_echo();
  keys_.redirect_stdin(std::string("\0Kx", 3));
  EXPECT_EQ(get_key(), 331);
  EXPECT_EQ(get_key(), 'x');
  // The exact count shows that the reads really went through the checking keyboard, without which
  // zero unpainted reads would mean nothing. Eight keys make ten reads because an extended key can
  // cost two, as the bytes 0 and 75 of the redirected Left do.
  EXPECT_EQ(keyboard.reads, 10);
  EXPECT_EQ(keyboard.unpainted_reads, 0);
  platform::install_console(&console_);
  platform::install_keyboard(&keys_);
}

}  // namespace
}  // namespace quaridex::input
