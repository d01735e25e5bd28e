#include "browse/context.hpp"

namespace quaridex::browse {

void reset_context_state() {}

}  // namespace quaridex::browse
