#pragma once
// The whole of quaridex-base above its subcommands: the command's own help and version,
// each subcommand's --help, and each name of the table (tools/cli/subcommands.hpp) run by
// its command's entry point in tools/commands/.
#include <iosfwd>
#include <string>
#include <vector>

namespace quaridex::tools {

// The whole command: argv without the program name. Running out of memory anywhere below
// ends here with "quaridex-base: out of memory" and kExitTrouble.
int run_quaridex_base(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
