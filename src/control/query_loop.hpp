#pragma once
namespace quaridex::control {

// Reads, parses and browses queries over the program's base (program_base()) until a quit
// word; closes the base and returns the exit status, 0.
int query_loop();

}  // namespace quaridex::control
