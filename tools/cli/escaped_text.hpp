#pragma once
// Bytes quoted in a message on standard error or in check's report, so that nothing a base
// or a file name holds can move the cursor, set the title or clear the terminal.
#include <string>
#include <string_view>

namespace quaridex::tools {

// Every byte outside the printable ASCII range (below 32, 127 and above) as \xHH with two
// capital hex digits, a backslash as \\, every other byte as itself. For bytes of a base,
// which are code page 437: "A\x1B[2J" for ESC [ 2 J, "caf\x82" for the cp437 e-acute.
std::string escape_bytes(std::string_view bytes);

// A name from the command line: the same, except that well-formed UTF-8 of printable
// characters is kept, so that a name the user typed reads as typed ("café.txt").
// Encoded C1 controls (U+0080 to U+009F) and the bidirectional controls are escaped
// byte by byte like any other control.
std::string escape_name(std::string_view name);

}  // namespace quaridex::tools
