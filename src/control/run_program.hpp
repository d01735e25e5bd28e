#pragma once
// The whole program once the platform is in place: start-up, then the query loop. main()
// calls it on the terminal; tests, benchmarks and fuzzers call it on the memory console with
// a scripted keyboard.
namespace quaridex::control {

// Takes the names of the text base from argv[1] to argv[3] (further arguments change
// nothing), namecont or the start screen prompt, and runs the query loop on it. Returns the
// exit status, kExitSuccess when the user quits at the prompt or in the query loop.
int run_program(int argc, char** argv);

}  // namespace quaridex::control
