/*
 * Builds the texts of messages as strings and writes nothing itself: a count with its noun, a
 * fault under its file's name, and a system error in words.
 */
#include "tools/cli/messages.hpp"

#include <cerrno>
#include <cstring>

#include "tools/cli/escaped_text.hpp"

namespace quaridex::tools {

std::string counted(long n, std::string_view one, std::string_view many) {
  std::string text = with_commas(n);
  text += ' ';
  // Only exactly 1 takes the singular, so 0 reads "0 lines".
  text += n == 1 ? one : many;
  return text;
}

std::string tool_message(std::string_view file, std::string_view place, std::string_view fault) {
  std::string message(kToolName);
  message += ": ";
  message += escape_name(file);
  message += ": ";
  if (!place.empty()) {
    message += place;
    message += ": ";
  }
  message += fault;
  return message;
}

std::string reason(std::string_view what) {
  // errno first: building the string may allocate, and an allocation may set it.
  return reason(what, errno);
}

std::string reason(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  // strerror may reuse its buffer on the next call, so its words are copied at once.
  text += std::strerror(error);
  return text;
}

}  // namespace quaridex::tools
