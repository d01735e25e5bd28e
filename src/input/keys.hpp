#pragma once
// Reading keys. get_key and get_line_key read standard input: the console's key bytes when
// it is the console, the redirected bytes otherwise. read_key_scan and wait_for_key always
// read the keyboard. Every read waits; the console is painted before each wait.
#include <cstdint>

#include "platform/pc_keys.hpp"

namespace quaridex::input {

// 1-255 an ordinary key; 256 + scan code an extended key; -1 the end of input.
using KeyCode = int;
inline constexpr KeyCode kEndOfInput = -1;
inline constexpr KeyCode kKeyBackspace = 8;
inline constexpr KeyCode kKeyLineFeed = 10;
inline constexpr KeyCode kKeyEnter = 13;
inline constexpr KeyCode kKeyEsc = 27;
inline constexpr KeyCode kExtended = 256;
inline constexpr KeyCode kKeyLeft = kExtended + platform::kScanLeft;    // 331
inline constexpr KeyCode kKeyRight = kExtended + platform::kScanRight;  // 333
inline constexpr KeyCode kKeyIns = kExtended + platform::kScanIns;      // 338
inline constexpr KeyCode kKeyDel = kExtended + platform::kScanDel;      // 339

KeyCode get_key();
// As get_key, but a carriage return comes as 10 and a line feed is skipped: the one of a
// CR LF, and any from the console (Ctrl-J). A lone line feed in redirected standard input
// ends the line too, as 10.
KeyCode get_line_key();
// 1 when a key is waiting, else 0; removes nothing.
int key_waiting();
// Waits for one whole keystroke and discards it.
void wait_for_key();
// One keystroke: its character (0 for an extended key) and scan code; returns 1.
int read_key_scan(int& character, int& scan);
// One console byte without echo (an extended key arrives as 0, then its scan code).
int read_console_char();
// One console byte, echoed at the cursor as the console shows typed characters.
int read_console_char_with_echo();

// The one-key slot that get_key consults first; -1 is empty. The program itself never
// fills it: the slot and the hook below are the two ways in which a caller may hand keys to
// get_key ahead of the keyboard, kept as operations of their own names (tests use both).
void set_pending_key(KeyCode key);
// When set, replaces the byte readers of get_key; a 0 result means an extended key whose
// scan code the next call gives.
using KeyReaderHook = int (*)();
void set_key_reader_hook(KeyReaderHook hook);

void reset_key_state();

}  // namespace quaridex::input
