#pragma once
// The terminal backends: a Console that paints its cells on the real terminal (changed
// cells only, before every wait for a key, each screen in one write, with the sequences of
// the terminal's description) and a Keyboard that reads the terminal's keys through ncurses
// and turns them into PC (character, scan code) pairs. Nothing outside this folder sees an
// ncurses type.
#include <string>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace quaridex::platform::terminal {

// Sets the terminal up (raw keys, no echo, colours) and installs the terminal console,
// keyboard and restore function in the platform layer. Returns false, with a one-line
// reason in `error` and nothing written to the screen, when there is no terminal to use:
// none at all, TERM unset or unknown, or a type that cannot place the cursor.
//
// From then on every signal whose default action ends the process (and the crash signals)
// gives the terminal back first, with bytes and modes prepared here, and then ends the
// process by that signal. A signal ignored when the program started stays ignored. SIGTSTP
// gives the terminal back and stops the process; when it is continued (after any stop) the
// program takes the terminal again and the next wait for a key paints the whole screen.
bool start_terminal(std::string& error);

// Paints the screen as it stands (on a terminal without an alternate screen it is what
// stays there, the cursor where the program had it), then gives the terminal back as it
// was; safe to call more than once. start_terminal installs it as the platform's restore
// function. Not for a signal handler: the handlers restore on their own.
void stop_terminal();

}  // namespace quaridex::platform::terminal
