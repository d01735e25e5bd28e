/*
 * Ties each command name of quaridex-base to its help texts and to the function that runs it. A
 * runner gets the arguments and two streams and hands back an exit status as an int, so commands
 * with different options fit one table. By the help texts a status of 1 is an answer, such as
 * faults found or no rows, and 2 is a failure, so a caller must not treat every nonzero status as
 * an error.
 */
#pragma once
// The subcommands of quaridex-base, one table that feeds both the dispatch and --help.
#include <array>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base_builder.hpp"
#include "tools/base_check.hpp"
#include "tools/base_find.hpp"
#include "tools/base_words.hpp"
#include "tools/exit_codes.hpp"

namespace quaridex::tools {

using SubcommandRun = int (*)(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The texts are views that own nothing. The rows below point at string literals, which live as
// long as the program; a view of a temporary string would dangle. Rows are filled by position and
// the first four fields share one type, so two texts in the wrong order still compile.
struct Subcommand {
  std::string_view name;
  // Square brackets mark what may be left out, and words in capitals stand for values the user
  // supplies.
  std::string_view arguments;  // after the name, as the usage line shows them
  std::string_view summary;    // one line for the command's own help
  // Adjacent literals join with nothing between them, so each line needs its own \n, the last one
  // too. The exit statuses are spelled out here by hand and must be changed along with what run
  // returns.
  std::string_view details;    // the subcommand's --help, after its usage line
  // A plain function pointer, so a row stays a compile-time constant; a lambda with captures would
  // not convert to it.
  SubcommandRun run;
};

// The element type and the length are deduced from the rows, so a new command needs no count
// changed, but each row must name Subcommand for the deduction to work. Being inline, the table is
// one object however many sources include this header.
inline constexpr std::array kSubcommands{
    Subcommand{"build", "SOURCE NAME [--fold] [--stopwords FILE] [-q]", "make a text base from a plain text",
               "Makes NAME.TXT, NAME.LST and NAME.IDX from SOURCE: a plain text file, a named pipe\n"
               "or - for standard input (read once, as a stream). NAME may be given as NAME.TXT.\n"
               "UTF-8 is converted to code page 437; a character without a form there becomes\n"
               "its nearest ASCII form (dashes -, curly quotes ' \", ... for the ellipsis, blanks\n"
               "for Unicode spaces, base letters for accented ones), '?' only when it has none.\n"
               "Other input is taken as code page 437; a base's own .TXT is read as its lines.\n"
               "Lines longer than 72 characters wrap at a blank; tabs become blanks; control\n"
               "bytes and NUL become blanks. Words are the runs of the letters A-Z and a-z,\n"
               "listed in capitals by their first 14 letters; a build warns of words split by\n"
               "other letters.\n"
               "  --fold            write every letter outside A-Z as ASCII letters (e-acute e,\n"
               "                    sharp s ss), so that every word can be found\n"
               "  --stopwords FILE  leave the words of FILE out of the word list and the index\n"
               "  -q, --quiet       leave out the closing line (NAME: lines, words, occurrences)\n"
               "A source beyond the format's limits (99,999 lines, words or occurrences) is\n"
               "refused as soon as it passes them. The base is replaced whole or not at all:\n"
               "builds of one base wait for each other (NAME.lock), and a build killed between\n"
               "its renames is completed by the next command on the base (NAME.journal).\n"
               "Exit status 0, or 2 on failure.\n",
               run_build},
    Subcommand{"check", "NAME", "report every fault of a text base",
               "Reads NAME.TXT, NAME.LST and NAME.IDX and reports every fault with the file and\n"
               "the entry, record or line: lengths that are not whole records, files longer than\n"
               "a base's largest (read only that far), words out of order or listed twice, chain\n"
               "heads and next records that name no record, chains that loop or go back in line\n"
               "order, occurrences that do not match the text. Bytes of the base are quoted\n"
               "escaped (\\x1B). A replace that a killed build left half done is completed first\n"
               "and reported.\n"
               "Exit status 0 for a sound base, 1 when faults were found, 2 when a file cannot be\n"
               "opened.\n",
               run_check},
    Subcommand{"find", "NAME QUERY [--raw]", "list what a query finds, as the program lists it",
               "Runs QUERY (WORD1 [([&],|,!) WORD2]) on the base NAME and prints every row of\n"
               "every result page, one a line: running number, line number, excerpt. Letters are\n"
               "taken in capitals. Rows are shown as UTF-8; --raw prints the stored bytes.\n"
               "Exit status 0 with rows, 1 when nothing is found, 2 for a query that does not\n"
               "parse or a base that cannot be opened.\n",
               run_find},
    Subcommand{"words", "NAME [PREFIX]", "the word list with each word's occurrences",
               "Prints each word of NAME.LST (those beginning with PREFIX, when given) and the\n"
               "number of occurrences in its chain. Exit status 0, or 2 when a file cannot be\n"
               "opened.\n",
               run_words},
};

// The whole command: argv without the program name.
int run_quaridex_base(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
