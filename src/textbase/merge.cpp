#include "textbase/merge.hpp"

namespace quaridex::textbase {

void reset_merge_state() {}

}  // namespace quaridex::textbase
