/*
 * Prints a string byte by byte, with a blank for each byte that moves_the_cursor matches, save a
 * line feed in last place.
 */
#include "browse/text_output.hpp"

#include "screen/video.hpp"

namespace quaridex::browse {

namespace {
bool moves_the_cursor(char c) { return c == 7 || c == 8 || c == 9 || c == 10 || c == 13; }
}  // namespace

void put_text_line(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const bool ends_the_line = *p == '\n' && p[1] == '\0';
    screen::put_char(moves_the_cursor(*p) && !ends_the_line ? ' ' : static_cast<unsigned char>(*p));
  }
}

}  // namespace quaridex::browse
