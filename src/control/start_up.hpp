#pragma once
// Start-up: the names of the three files from the command line, namecont or the start
// screen prompt, and their opening.
namespace quaridex::control {

// Opens the three named files; on failure shows message code 1 and returns 0.
int open_text_base();
// The whole program after the platform is in place: start-up, the query loop; returns the
// exit status.
int run_program(int argc, char** argv);

void reset_control_state();

}  // namespace quaridex::control
