#pragma once
// The exit statuses of quaridex.
namespace quaridex::control {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the terminal could not be set up, or help could not be written
inline constexpr int kExitUsage = 2;    // an unknown option

}  // namespace quaridex::control
