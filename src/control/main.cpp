// quaridex: the full-screen retrieval program. The only options are --help and --version,
// each as the only argument; anything else names the files of the text base.
#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    const std::string_view option = argv[1];
    if (option == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return quaridex::control::kExitSuccess;
    }
    if (option == "--version") {
      std::puts("quaridex " QUARIDEX_VERSION);
      return quaridex::control::kExitSuccess;
    }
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
