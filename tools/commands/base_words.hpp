#pragma once
// `quaridex-base words`: the word list, each word with the number of its occurrences.
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

// The occurrences in the chain of entry i; a chain that names no record, loops or runs past
// the index is counted up to there, and never more steps than the index has records.
int chain_length(const BaseImage& image, int entry);

// The whole subcommand: words NAME [PREFIX]. Each line "WORD  count", the word padded to 14.
int run_words(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
