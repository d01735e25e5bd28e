#pragma once
// The summary of a table as its totals alone: the "made" object every summary ends with (how
// the numbers were made, whose own tests hold it) taken out, so that a test of the totals
// reads them as they have always been.
#include <string>

namespace quaridex::testing {

// `out` with the "made" object of its last summary taken out; as it is where there is none.
inline std::string without_made(std::string out) {
  const std::size_t at = out.rfind(",\"made\":{");
  if (at == std::string::npos) return out;
  const std::size_t end = out.find('}', at);  // "made" holds no object of its own
  if (end == std::string::npos) return out;
  out.erase(at, end + 1 - at);
  return out;
}

}  // namespace quaridex::testing
