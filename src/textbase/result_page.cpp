#include "textbase/result_page.hpp"

namespace quaridex::textbase {

void reset_result_page_state() {}

}  // namespace quaridex::textbase
