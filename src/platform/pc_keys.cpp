#include "platform/pc_keys.hpp"

#include <array>
#include <string_view>

namespace quaridex::platform {

namespace {

// Each row of a US keyboard: the scan code of its first key, the keys unshifted, shifted.
struct KeyRow {
  std::uint8_t first_scan;
  std::string_view plain;
  std::string_view shifted;
};

constexpr std::array<KeyRow, 5> kKeyRows{{
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {57, " ", " "},
}};

}  // namespace

std::uint8_t scan_code_for(std::uint8_t character) {
  switch (character) {
    case 27: return kScanEsc;
    case 8:
    case 127: return kScanBackspace;
    case 9: return kScanTab;
    case 13:
    case 10: return kScanEnter;
    default: break;
  }
  if (character >= 1 && character <= 26) {
    // Ctrl with a letter: the letter's key.
    return scan_code_for(static_cast<std::uint8_t>('a' + character - 1));
  }
  for (const KeyRow& row : kKeyRows) {
    for (std::size_t i = 0; i < row.plain.size(); ++i) {
      if (static_cast<unsigned char>(row.plain[i]) == character ||
          static_cast<unsigned char>(row.shifted[i]) == character) {
        return static_cast<std::uint8_t>(row.first_scan + i);
      }
    }
  }
  return 0;
}

KeyStroke ordinary_key(std::uint8_t character) { return KeyStroke{character, scan_code_for(character)}; }

KeyStroke extended_key(std::uint8_t scan) { return KeyStroke{0, scan}; }

}  // namespace quaridex::platform
