#pragma once
namespace quaridex::browse {

// Scrolls line by line through the text inside window 4, from hit line `line`, until Enter
// or R.
void view_text(int line);

}  // namespace quaridex::browse
