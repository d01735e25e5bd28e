#pragma once
// The message box (an "ERROR" box with two lines, a bell and a wait for any key) and the
// help screen.
namespace quaridex::screen {

using MessageCode = int;
inline constexpr MessageCode kFilesNotFound = 1;
inline constexpr MessageCode kNothingFound = 2;
inline constexpr MessageCode kTextReadingError = 3;
inline constexpr MessageCode kInputSyntax = 6;
inline constexpr MessageCode kNoCombination = 7;

struct MessageLines {
  const char* first;
  const char* second;
};
// The two lines of a code; any code without an entry gets "UNKNOWN ERROR CODE".
MessageLines message_lines(MessageCode code);

void show_message(MessageCode code);
void show_help();

}  // namespace quaridex::screen
