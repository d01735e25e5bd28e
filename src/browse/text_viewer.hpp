#pragma once
namespace quaridex::browse {

// Scrolls line by line through the text inside window 4, from hit line `line` (below 1
// taken as 1), until Enter or R. REQUIRES: load_context and show_context of the same line
// have run and window 4 is open. Window 4 stays open showing the lines as the user left
// them; the cursor is hidden on return.
void view_text(int line);

}  // namespace quaridex::browse
