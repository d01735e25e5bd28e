#include "input/line_editor.hpp"

namespace quaridex::input {

void reset_editor_state() {}

}  // namespace quaridex::input
