// quaridex: the full-screen retrieval program. The only options are --help and --version,
// each as the only argument; anything else names the files of the text base.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "control/exit_status.hpp"
#include "control/run_program.hpp"
#include "platform/terminal/terminal.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: quaridex [TEXTFILE [WORDLIST [INDEX]]]\n"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help") return print_to_standard_output(kUsage);
    if (option == "--version") return print_to_standard_output("quaridex " QUARIDEX_VERSION "\n");
  }
  std::string error;
  if (!quaridex::platform::terminal::start_terminal(error)) {
    std::fprintf(stderr, "quaridex: %s\n", error.c_str());
    return quaridex::control::kExitFailure;
  }
  const int status = quaridex::control::run_program(argc, argv);
  quaridex::platform::terminal::stop_terminal();
  return status;
}
