#pragma once
#include <string_view>

#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// Finds `word` (1 to 14 capital letters) in the base's word list by binary search and returns the
// chain head of its entry, or 0 when the word is not listed or its chain head reads 0 (a
// damaged list may give a negative number, which names no record).
// At most floor(log2 N) + 1 reads of 14 bytes, and one read of 5 bytes when found. Ends
// the program (status 1, after restoring the terminal) when the list's length cannot be
// determined.
int lookup_word(TextBase& base, std::string_view word);

}  // namespace quaridex::textbase
