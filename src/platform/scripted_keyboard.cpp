#include "platform/scripted_keyboard.hpp"

#include "platform/pc_keys.hpp"

namespace quaridex::platform {

std::vector<KeyStroke> typed(std::string_view text) {
  std::vector<KeyStroke> keys;
  keys.reserve(text.size());
  for (char c : text) keys.push_back(ordinary_key(static_cast<std::uint8_t>(c)));
  return keys;
}

void ScriptedKeyboard::redirect_stdin(std::string_view bytes) {
  redirected_ = true;
  stdin_.assign(bytes.begin(), bytes.end());
}

KeyStroke ScriptedKeyboard::read_keystroke() {
  if (pending_scan_) {
    // A console byte read took the 0 of an extended key; the keystroke is what is left.
    const KeyStroke rest{0, *pending_scan_};
    pending_scan_.reset();
    return rest;
  }
  if (keys_.empty()) throw ScriptExhausted();
  const KeyStroke key = keys_.front();
  keys_.pop_front();
  return key;
}

std::uint8_t ScriptedKeyboard::read_console_byte() {
  if (pending_scan_) {
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  if (keys_.empty()) throw ScriptExhausted();
  const KeyStroke key = keys_.front();
  keys_.pop_front();
  if (key.character == 0) pending_scan_ = key.scan;
  return key.character;
}

bool ScriptedKeyboard::key_waiting() {
  if (pending_scan_ || !keys_.empty()) return true;
  // Nothing is scripted: a caller that polls would wait for ever.
  throw ScriptExhausted();
}

int ScriptedKeyboard::read_stdin_byte() {
  if (stdin_.empty()) return -1;
  const std::uint8_t byte = stdin_.front();
  stdin_.pop_front();
  return byte;
}

}  // namespace quaridex::platform
