#include "control/start_up.hpp"

namespace quaridex::control {

void reset_control_state() {}

}  // namespace quaridex::control
