// quaridex-base: makes, checks and queries text bases.
#include <iostream>
#include <string>
#include <vector>

#include "tools/subcommands.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const int status = quaridex::tools::run_quaridex_base(arguments, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
