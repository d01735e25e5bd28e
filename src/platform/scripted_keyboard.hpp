#pragma once
// The keyboard for tests: a script of keystrokes, and apart from it the bytes of a
// redirected standard input. A read that finds the script used up throws ScriptExhausted,
// so a case that waits for a key nobody scripted ends at once instead of blocking: left
// uncaught, GoogleTest reports the case as failed; a case may catch it to look at the screen
// that waits for the key.
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.hpp"

namespace quaridex::platform {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the scripted keyboard ran out of keys") {}
};

// Keystrokes for a text typed on a US keyboard; "\r" is Enter, "\x1b" Esc, "\b" Backspace.
std::vector<KeyStroke> typed(std::string_view text);

class ScriptedKeyboard final : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(const std::vector<KeyStroke>& keys) { add(keys); }

  void add(const std::vector<KeyStroke>& keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  void add(KeyStroke key) { keys_.push_back(key); }
  void add_text(std::string_view text) { add(typed(text)); }
  // Makes standard input redirected, holding these bytes.
  void redirect_stdin(std::string_view bytes);

  KeyStroke read_keystroke() override;
  std::uint8_t read_console_byte() override;
  bool key_waiting() override;
  bool stdin_is_console() override { return !redirected_; }
  int read_stdin_byte() override;

  std::size_t keys_left() const { return keys_.size() + (pending_scan_ ? 1 : 0); }
  std::size_t stdin_left() const { return stdin_.size(); }

 private:
  std::deque<KeyStroke> keys_;
  std::optional<std::uint8_t> pending_scan_;
  bool redirected_ = false;
  std::deque<std::uint8_t> stdin_;
};

}  // namespace quaridex::platform
