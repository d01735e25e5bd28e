#include "input/keys.hpp"

namespace quaridex::input {

void reset_key_state() {}

}  // namespace quaridex::input
