#pragma once
// Screens as pictures: the expected 80x25 screen as up to 25 lines of text (the characters
// as they show, frames as ╔═╗, each line padded with blanks to 80) and an attribute map of
// one letter a cell (each line padded with the fill letter), read through a legend.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.hpp"

namespace quaridex::testing {

struct ScreenPicture {
  std::string_view text;        // lines separated by '\n'; a leading '\n' is ignored
  std::string_view attributes;  // the same; empty: not compared
  std::map<char, std::uint8_t> legend;
  char fill = '.';  // the letter for cells the attribute lines leave out
};

// The screen's rows as UTF-8, each of 80 characters.
std::vector<std::string> screen_text(const platform::Console& console);
// One row, trailing blanks removed.
std::string screen_row(const platform::Console& console, int row);

// Compares every cell; on a difference, lists each differing row, numbered, expected
// against actual.
::testing::AssertionResult screen_matches(const platform::Console& console, const ScreenPicture& expected);

}  // namespace quaridex::testing
