#include "textbase/text_base.hpp"

namespace quaridex::textbase {

void reset_textbase_state() {}

}  // namespace quaridex::textbase
