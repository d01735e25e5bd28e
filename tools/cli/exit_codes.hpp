#pragma once
// The exit statuses of quaridex-base, shared by every subcommand.
namespace quaridex::tools {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitNothing = 1;  // check: faults found; find: nothing found
inline constexpr int kExitTrouble = 2;  // bad arguments, a file that cannot be opened or written

}  // namespace quaridex::tools
