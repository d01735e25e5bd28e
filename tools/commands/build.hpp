#pragma once
// `quaridex-base build [--volumes [--jobs N]] SOURCE... NAME [--fold] [--stopwords FILE] [-q]`:
// arguments, then a base (tools/make/base_builder.hpp), a set of volumes, or a set of texts
// from several sources or a folder (tools/make/corpus.hpp, tools/make/volumes.hpp), made and
// put in place whole.
#include <iosfwd>
#include <string>
#include <vector>

namespace quaridex::tools {

// The whole subcommand: the arguments after its name, and the exit status (tools/cli/exit_codes.hpp).
int run_build_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
