#pragma once
// The message box (an "ERROR" box with two lines, a bell and a wait for any key) and the
// help screen. The texts are in message_texts.hpp.
#include "screen/message_texts.hpp"

namespace quaridex::screen {

void show_message(MessageCode code);
void show_help();

}  // namespace quaridex::screen
