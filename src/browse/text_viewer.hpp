#pragma once
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::browse {

// Scrolls line by line through the text of `base` inside window 4's body, from hit line `line` (below
// 1 taken as 1), until Enter or R. The hit line stands on body row `hit_slot` (1 to 11)
// showing `hit_text`, which is written again without its highlight. REQUIRES: window 4 is
// open showing the context of `line`. Window 4 stays open showing the lines as the user
// left them; the cursor is hidden on return. Returns true when the body was scrolled, so
// that its rows no longer follow the context's slots.
bool view_text(textbase::TextBase& base, int line, int hit_slot, const char* hit_text);
// The same through a set of volumes, `line` being a line through the set: the viewer
// scrolls on across a volume's edge either way as through one text.
bool view_text(textbase::TextSet& set, int line, int hit_slot, const char* hit_text);

}  // namespace quaridex::browse
