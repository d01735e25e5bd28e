#pragma once
// Where the layers above find the console and the keyboard in use. The program installs
// the terminal backends once at start; tests install a MemoryConsole and a ScriptedKeyboard
// for every case. The objects stay owned by whoever installed them.
#include <string_view>

#include "platform/console.hpp"
#include "platform/keyboard.hpp"

namespace quaridex::platform {

// REQUIRES: a console (keyboard) has been installed.
Console& console();
Keyboard& keyboard();

void install_console(Console* console);
void install_keyboard(Keyboard* keyboard);

// The one function that gives the terminal back to the user; the terminal backend installs
// it. Safe to call more than once and with nothing installed.
using RestoreFunction = void (*)();
void install_restore(RestoreFunction restore);
void restore_terminal();

// Restores the terminal, writes `message` (a whole line, with its line feed) to standard
// output and ends the process with `status`.
[[noreturn]] void fatal_exit(std::string_view message, int status);

}  // namespace quaridex::platform
