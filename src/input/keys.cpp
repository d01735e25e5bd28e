#include "input/keys.hpp"

#include "platform/platform.hpp"

namespace quaridex::input {

namespace {

constexpr int kCtrlZ = 26;

struct KeyState {
  KeyCode pending_key = kEndOfInput;
  KeyReaderHook key_reader_hook = nullptr;
  // The last console byte was the 0 of an extended key: the next one is its scan code.
  bool scan_code_follows = false;
  // The last line key was a carriage return: a line feed now is the rest of a CR LF.
  bool after_carriage_return = false;
  // The last key came from redirected standard input (not the console, the hook or the
  // pending slot).
  bool from_redirected = false;
};
KeyState state;

platform::Keyboard& keyboard() { return platform::keyboard(); }

// The terminal shows the cells only when asked; every wait for the user is preceded by it.
void present() { platform::console().present(); }

// The second byte of an extended key, or the end of input when the input stops between the
// two bytes: a half key is no key.
KeyCode extended(int second) { return second < 0 ? kEndOfInput : kExtended + second; }

KeyCode from_hook() {
  const int first = state.key_reader_hook();
  if (first != 0) return first;
  return extended(state.key_reader_hook());
}

KeyCode from_console() {
  const int first = read_console_char();
  if (first == kCtrlZ) return kEndOfInput;
  if (first != 0) return first;
  return extended(read_console_char());
}

KeyCode from_redirected_input() {
  present();
  const int first = keyboard().read_stdin_byte();
  if (first != 0) return first;  // a byte 1 to 255, or -1 at the end
  present();
  return extended(keyboard().read_stdin_byte());
}

}  // namespace

void reset_key_state() { state = KeyState{}; }

void set_pending_key(KeyCode key) { state.pending_key = key; }

void set_key_reader_hook(KeyReaderHook hook) { state.key_reader_hook = hook; }

KeyCode get_key() {
  state.from_redirected = false;
  if (state.pending_key != kEndOfInput) {
    const KeyCode key = state.pending_key;
    state.pending_key = kEndOfInput;
    return key;
  }
  if (state.key_reader_hook != nullptr) return from_hook();
  if (keyboard().stdin_is_console()) return from_console();
  state.from_redirected = true;
  return from_redirected_input();
}

namespace {
// A line feed that is skipped: the rest of a CR LF, or one typed at the keyboard (Ctrl-J).
// A lone one in redirected input, the line end of a file written here, ends the line as
// Enter does.
bool skipped_line_feed(KeyCode key) {
  return key == kKeyLineFeed && (state.after_carriage_return || !state.from_redirected);
}
}  // namespace

KeyCode get_line_key() {
  KeyCode key = get_key();
  while (skipped_line_feed(key)) {
    state.after_carriage_return = false;
    key = get_key();
  }
  state.after_carriage_return = key == kKeyEnter;
  return key == kKeyEnter ? kKeyLineFeed : key;
}

int key_waiting() { return keyboard().key_waiting() ? 1 : 0; }

void wait_for_key() {
  present();
  (void)keyboard().read_keystroke();
}

int read_key_scan(int& character, int& scan) {
  present();
  const platform::KeyStroke key = keyboard().read_keystroke();
  character = key.character;
  scan = key.scan;
  return 1;
}

int read_console_char() {
  present();
  const int byte = keyboard().read_console_byte();
  state.scan_code_follows = !state.scan_code_follows && byte == 0;
  return byte;
}

int read_console_char_with_echo() {
  const bool scan_code = state.scan_code_follows;
  const int byte = read_console_char();
  // Neither half of an extended key is a character to show.
  if (!scan_code && byte >= ' ') platform::console().teletype(static_cast<std::uint8_t>(byte));
  return byte;
}

}  // namespace quaridex::input
