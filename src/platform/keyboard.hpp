#pragma once
// The keyboard and console input, as the PC's keyboard service and the operating system's
// console input services gave them. Keystrokes are pairs of a character code and a scan code
// of a PC keyboard with a US layout; an extended key (arrows, Ins, Del, function keys) has
// character 0. Every read waits until it has something; none of them times out.
#include <cstdint>

namespace quaridex::platform {

struct KeyStroke {
  std::uint8_t character = 0;  // 0 for an extended key
  std::uint8_t scan = 0;
  bool operator==(const KeyStroke&) const = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Waits for a keystroke and removes it.
  virtual KeyStroke read_keystroke() = 0;
  // Waits for one console byte without echo: an ordinary key gives its character; an
  // extended key gives 0 on this call and its scan code on the next.
  virtual std::uint8_t read_console_byte() = 0;
  // True when a keystroke (or a console byte) is waiting; removes nothing.
  virtual bool key_waiting() = 0;
  // True when standard input is the console (not redirected).
  virtual bool stdin_is_console() = 0;
  // One byte of redirected standard input, 0 to 255, or -1 at its end or on a read error.
  virtual int read_stdin_byte() = 0;
};

}  // namespace quaridex::platform
