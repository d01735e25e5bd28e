#pragma once
// `quaridex-base check`: every fault of a text base, each with its file and place.
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/base_image.hpp"

namespace quaridex::tools {

// One finding: "quaridex-base: FILE: place: fault" when formatted.
struct Fault {
  std::string file;
  std::string place;  // "entry 5", "record 812", "line 7"; empty for the file as a whole
  std::string fault;
};

// Every fault of the base in memory, in the order: lengths, the text's slots, the word list,
// the chains with their records, records that are in no chain.
std::vector<Fault> check_base_image(const BaseImage& image);

// The whole subcommand: check NAME.
int run_check_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
