#include "screen/windows.hpp"

namespace quaridex::screen {

void reset_window_state() {}

}  // namespace quaridex::screen
