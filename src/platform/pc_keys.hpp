#pragma once
// Scan codes of a PC keyboard with a US layout, for the keys the system reacts to and for
// every printable character, so that a terminal key or a scripted key becomes the same
// (character, scan code) pair that the PC keyboard gave.
#include <cstdint>

#include "platform/keyboard.hpp"

namespace quaridex::platform {

inline constexpr std::uint8_t kScanEsc = 1;
inline constexpr std::uint8_t kScanBackspace = 14;
inline constexpr std::uint8_t kScanTab = 15;
inline constexpr std::uint8_t kScanEnter = 28;
inline constexpr std::uint8_t kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71;
inline constexpr std::uint8_t kScanUp = 72;
inline constexpr std::uint8_t kScanPageUp = 73;
inline constexpr std::uint8_t kScanLeft = 75;
inline constexpr std::uint8_t kScanRight = 77;
inline constexpr std::uint8_t kScanEnd = 79;
inline constexpr std::uint8_t kScanDown = 80;
inline constexpr std::uint8_t kScanPageDown = 81;
inline constexpr std::uint8_t kScanIns = 82;
inline constexpr std::uint8_t kScanDel = 83;

// The scan code of the key that types `character` on a US keyboard (with Shift where it
// needs it); 0 for characters no key types alone (bytes above 127, most control bytes).
std::uint8_t scan_code_for(std::uint8_t character);

// The keystroke of an ordinary key, and of an extended key.
KeyStroke ordinary_key(std::uint8_t character);
KeyStroke extended_key(std::uint8_t scan);

}  // namespace quaridex::platform
