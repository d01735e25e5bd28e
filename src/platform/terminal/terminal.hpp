#pragma once
// The terminal backends: a Console that paints its cells on the real terminal through
// ncurses (changed cells only, before every wait for a key) and a Keyboard that turns the
// terminal's keys into PC (character, scan code) pairs. Nothing outside this folder sees
// an ncurses type.
#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace quaridex::platform::terminal {

// Sets the terminal up (raw keys, no echo, colours, the signal handlers that restore it)
// and installs the terminal console, keyboard and restore function in the platform layer.
// Returns false, with a one-line reason in `error`, when there is no terminal to use.
bool start_terminal(std::string& error);

// Gives the terminal back as it was; safe to call more than once, and from a signal handler
// path. start_terminal installs it as the platform's restore function.
void stop_terminal();

}  // namespace quaridex::platform::terminal
