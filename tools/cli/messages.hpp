#pragma once
// The form of quaridex-base's messages ("quaridex-base: FILE: place: fault") and of the
// numbers in them.
#include <string>
#include <string_view>

// with_commas writes their numbers; the text folder, below this one, writes its own with it.
#include "tools/text/numbers.hpp"

namespace quaridex::tools {

inline constexpr std::string_view kToolName = "quaridex-base";

// `n` with commas and the word that goes with it: "1 line", "5,641 lines".
std::string counted(long n, std::string_view one, std::string_view many);

// "quaridex-base: FILE: fault" or, with a place, "quaridex-base: FILE: place: fault". The
// file name is escaped (escape_name); the place and the fault are the caller's to escape.
std::string tool_message(std::string_view file, std::string_view place, std::string_view fault);

// A fault told by the system: `what` and the words of errno as it stands when called
// ("cannot open: No such file or directory"), for the fault of tool_message.
std::string reason(std::string_view what);
// The same with the errno of a fault met earlier.
std::string reason(std::string_view what, int error);

}  // namespace quaridex::tools
