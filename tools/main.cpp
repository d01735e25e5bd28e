// quaridex-base: makes, checks and queries text bases.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/cli/exit_codes.hpp"
#include "tools/dispatch/dispatch.hpp"
#include "tools/output/standard_output.hpp"

// Runs the command over a stream on standard output's descriptor; a failed write there overrides
// whatever status the command returned.
int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  quaridex::tools::DescriptorBuffer standard_output(STDOUT_FILENO);
  std::ostream out(&standard_output);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = quaridex::tools::run_quaridex_base(arguments, out, std::cerr);
  // This flush can itself fail, so error() is read only after it.
  out.flush();
  if (standard_output.error() != 0) {
    const std::string message = quaridex::tools::write_error_message(standard_output.error());
    // An empty message prints nothing, yet the status still becomes kExitTrouble.
    if (!message.empty()) std::cerr << message << '\n';
    status = quaridex::tools::kExitTrouble;
  }
  return status;
}
