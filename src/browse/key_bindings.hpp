#pragma once
// The keys of the result list and of the viewer, read as (character, scan code) pairs: a
// letter matches in either case; an extended key (character 0) matches by its scan code.
#include <span>

#include "input/keys.hpp"
#include "screen/video.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::browse {

// One keystroke read with the cursor shown while it is awaited and hidden again after.
inline void read_key_with_cursor(int& character, int& scan) {
  screen::show_cursor();
  input::read_key_scan(character, scan);
  screen::hide_cursor();
}

// A key's character with a small letter taken as its capital, the fold of the word rule;
// other characters and the 0 of an extended key stay as they are.
constexpr int capital_key(int character) {
  return character >= 0 && character <= 255
             ? static_cast<unsigned char>(textbase::to_capital(static_cast<char>(character)))
             : character;
}

template <typename Action>
struct KeyBinding {
  int character;  // a capital letter or another character; 0 for an extended key
  int scan;       // only for extended keys
  Action action;
};

template <typename Action>
Action bound_action(std::span<const KeyBinding<Action>> table, int character, int scan, Action none) {
  character = capital_key(character);
  for (const KeyBinding<Action>& b : table) {
    if (b.character == character && (character != 0 || b.scan == scan)) return b.action;
  }
  return none;
}

}  // namespace quaridex::browse
