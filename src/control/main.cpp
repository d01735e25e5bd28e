// quaridex: the full-screen retrieval program. The only options are --help and --version;
// any other argument that begins with '-' is refused with the usage, and "--" ends the
// options, so that `quaridex -- -x` opens a file named -x. The other arguments name the
// files of the text base.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "control/exit_status.hpp"
#include "control/run_program.hpp"
#include "platform/terminal/terminal.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: quaridex [--] [TEXTFILE [WORDLIST [INDEX]]]\n"
    "       quaridex --help | --version\n"
    "\n"
    "Searches a text base made by quaridex-base: NAME.TXT, NAME.LST and NAME.IDX.\n"
    "With one or two names the missing ones are made from the first: BIBLE.TXT gives\n"
    "BIBLE.LST and BIBLE.IDX. With no name, the first line of the file namecont in the\n"
    "current folder is the base name; without namecont the start screen asks for one.\n"
    "\n"
    "Queries: WORD, WORD1 WORD2 or WORD1 & WORD2 (both within two lines), WORD1 | WORD2\n"
    "(either), WORD1 ! WORD2 (the first without the second near it). H shows help,\n"
    "Q, QUIT or an empty line ends the program.\n";

// Help and version go to standard output; a write that fails there (a full disk, a closed
// output) is said on standard error and ends with the failure status.
int print_to_standard_output(std::string_view text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return quaridex::control::kExitSuccess;
  std::fprintf(stderr, "quaridex: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return quaridex::control::kExitFailure;
}

// An argument as the usage message shows it: a control byte as \xHH, so that nothing typed
// can reach the terminal as a control.
std::string shown(std::string_view argument) {
  std::string text;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // The names of the base: every argument but the options, those after "--" as they stand.
  std::vector<char*> names{argv[0]};
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      names.push_back(argv[i]);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help") {
      return print_to_standard_output(kUsage);
    } else if (argument == "--version") {
      return print_to_standard_output("quaridex " QUARIDEX_VERSION "\n");
    } else {
      std::fprintf(stderr, "quaridex: unknown option '%s' (a file name that begins with '-' goes after --)\n%s",
                   shown(argument).c_str(), std::string(kUsage.substr(0, kUsage.find("\n\n") + 1)).c_str());
      return quaridex::control::kExitUsage;
    }
  }
  names.push_back(nullptr);
  std::string error;
  if (!quaridex::platform::terminal::start_terminal(error)) {
    std::fprintf(stderr, "quaridex: %s\n", error.c_str());
    return quaridex::control::kExitFailure;
  }
  const int status = quaridex::control::run_program(static_cast<int>(names.size()) - 1, names.data());
  quaridex::platform::terminal::stop_terminal();
  return status;
}
