#pragma once
// Numbers as a reader is shown them, in messages and in the places a decoding fault names.
#include <string>

namespace quaridex::tools {

// `n` with a comma between groups of three digits: 5,641.
std::string with_commas(long n);

}  // namespace quaridex::tools
