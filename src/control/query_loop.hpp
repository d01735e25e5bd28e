#pragma once
namespace quaridex::control {

// Reads, parses and browses queries until a quit word; closes the text base and returns
// the exit status, 0.
int query_loop();

}  // namespace quaridex::control
