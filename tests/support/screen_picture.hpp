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

// The one legend of attribute letters, for the pictures of every layer.
inline const std::map<char, std::uint8_t> kLegend{
    {'m', 0x57},  // light grey on magenta: the query screen, the action prompt
    {'b', 0x17},  // light grey on blue: the windows
    {'e', 0x71},  // blue on light grey: "ERROR"
    {'h', 0x1C},  // light red on blue: the highlight on a colour adapter
    {'w', 0x1F},  // white on blue: the highlight on a monochrome adapter
    {'k', 0x07},  // light grey on black: the screen the program leaves
    {'z', 0x00},  // black on black: cells never written
};

struct ScreenPicture {
  std::string_view text;        // lines separated by '\n'; a leading '\n' is ignored
  std::string_view attributes;  // the same; empty: not compared
  std::map<char, std::uint8_t> legend = kLegend;
  char fill = '.';  // the letter for cells the attribute lines leave out
};

// The screen's rows as UTF-8, each of 80 characters.
std::vector<std::string> screen_text(const platform::Console& console);
// One row, trailing blanks removed.
std::string screen_row(const platform::Console& console, int row);

// Compares every cell; on a difference, lists each differing row, numbered, expected
// against actual.
::testing::AssertionResult screen_matches(const platform::Console& console, const ScreenPicture& expected);

// An 80x25 picture: a literal screen with text and attribute letters laid over it.
class Picture {
 public:
  Picture(std::string_view text, char fill) {
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    glyphs_.assign(25, std::vector<std::string>(80, " "));
    letters_.assign(25, std::string(80, fill));
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < text.size() && row < 25;) {
      if (text[i] == '\n') {
        ++row;
        column = 0;
        ++i;
        continue;
      }
      const std::size_t n = glyph_bytes(text[i]);
      if (column < 80)
        glyphs_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::string(text.substr(i, n));
      ++column;
      i += n;
    }
  }
  // The same with an attribute map of one letter a cell, as in ScreenPicture.
  Picture(std::string_view text, std::string_view attributes, char fill) : Picture(text, fill) {
    if (!attributes.empty() && attributes.front() == '\n') attributes.remove_prefix(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (const char letter : attributes) {
      if (letter == '\n') {
        ++row;
        column = 0;
        continue;
      }
      if (row < letters_.size() && column < 80) letters_[row][column] = letter;
      ++column;
    }
  }
  // Text (UTF-8) from (column, row), each cell in attribute `letter`.
  Picture& put(int column, int row, std::string_view text, char letter) {
    int width = 0;
    for (std::size_t i = 0; i < text.size(); ++width) {
      const std::size_t n = glyph_bytes(text[i]);
      cell(column + width, row) = std::string(text.substr(i, n));
      i += n;
    }
    return paint(column, row, width, letter);
  }
  Picture& paint(int column, int row, int width, char letter) {
    for (int i = 0; i < width; ++i) {
      letters_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1 + i)] = letter;
    }
    return *this;
  }
  Picture& paint_rect(int left, int top, int right, int bottom, char letter) {
    for (int row = top; row <= bottom; ++row) paint(left, row, right - left + 1, letter);
    return *this;
  }
  // Lays `other`'s cells of the rectangle over this picture.
  Picture& overlay(const Picture& other, int left, int top, int right, int bottom) {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) {
        cell(column, row) = other.glyphs_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
        letters_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            other.letters_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      }
    }
    return *this;
  }
  ::testing::AssertionResult matches(const platform::Console& console) {
    text_.clear();
    attributes_.clear();
    for (std::size_t row = 0; row < 25; ++row) {
      for (const std::string& g : glyphs_[row]) text_ += g;
      attributes_ += letters_[row];
      text_ += '\n';
      attributes_ += '\n';
    }
    return screen_matches(console, ScreenPicture{text_, attributes_, kLegend, '.'});
  }

 private:
  static std::size_t glyph_bytes(char first) {
    const auto lead = static_cast<unsigned char>(first);
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  }
  std::string& cell(int column, int row) {
    return glyphs_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  std::vector<std::vector<std::string>> glyphs_;
  std::vector<std::string> letters_;
  std::string text_;
  std::string attributes_;
};

}  // namespace quaridex::testing
