#pragma once
// --ignore FILE of words, collocates, clusters and keywords: a stop-word list given at query
// time, read as build reads its --stopwords, so that a list means the same to both.
#include <ostream>
#include <set>
#include <string>

#include "tools/cli/options.hpp"

namespace quaridex::tools {

// The words of the --ignore FILE of `given`, by their listed 14-letter capital form, into
// `ignored` (left empty without the option). `kept` is the one word the command cannot do
// without (a plain WORD, an exact word; empty for none), named as `kept_shown` where FILE
// holds it. False, with the message on `err`, where FILE cannot be read or holds `kept`.
bool read_ignore_option(const Arguments& given, std::set<std::string>& ignored, const std::string& kept,
                        const std::string& kept_shown, std::ostream& err);

}  // namespace quaridex::tools
