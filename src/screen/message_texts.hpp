#pragma once
// The texts of the message box, by code: a table and nothing that draws, so that
// quaridex-base prints the same words without a console.
#include <array>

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

namespace detail {

inline constexpr const char* kPressToContinue = "press any key to continue...";

struct MessageEntry {
  MessageCode code;
  MessageLines lines;
};

// The last entry is what a code without an entry of its own shows.
inline constexpr std::array<MessageEntry, 6> kMessages{{
    {kFilesNotFound, {"FILE(S) NOT FOUND", kPressToContinue}},
    {kNothingFound, {"SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue..."}},
    {kTextReadingError, {"TEXT READING ERROR", kPressToContinue}},
    {kInputSyntax, {"INPUT SYNTAX: WORD1 [([&],|,!) WORD2]", "press any key to repeat. "}},
    {kNoCombination, {"NO LOGICAL COMBINATION FOUND", kPressToContinue}},
    {0, {"UNKNOWN ERROR CODE", kPressToContinue}},
}};

}  // namespace detail

// The two lines of a code; any code without an entry gets "UNKNOWN ERROR CODE".
constexpr MessageLines message_lines(MessageCode code) {
  for (const detail::MessageEntry& entry : detail::kMessages) {
    if (entry.code == code) return entry.lines;
  }
  return detail::kMessages.back().lines;
}

}  // namespace quaridex::screen
