#pragma once
namespace quaridex::browse {

// Writes text read from the text file (a result row, a context slot, a viewer line) at the
// cursor, as put_string does, except that a byte which would move the cursor or sound the
// bell (bell, backspace, tab, carriage return, and a line feed before the last byte) shows
// as a blank. A sound text base holds none of them; one from elsewhere cannot break out of
// its window. A line feed that ends the text still ends the line.
void put_text_line(const char* text);

}  // namespace quaridex::browse
