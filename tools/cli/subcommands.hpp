/*
 * Holds the command line as constexpr data: shared Option constants are copied into one array a
 * command, and a row of kSubcommands points at its array through a span, so the arrays stand
 * before the table. Nothing is allocated, since the views are of string literals and the arrays
 * last as long as the program. The usage string, the details and the options are separate texts
 * that the compiler does not compare, so an option added to an array must also be written into its
 * row's arguments by hand. usage_line and print_subcommand_help add only layout.
 */
#pragma once
// The subcommands of quaridex-base: one table that feeds the dispatch
// (tools/dispatch/dispatch.hpp, which holds each row's entry point), each command's
// options (parsed by tools/cli/options.hpp), --help, the usage line of every error, and
// through --help the bash completion.
#include <array>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

// An option of a subcommand: "--stopwords" with the value FILE, or a flag without one.
struct Option {
  // Written with its dashes, as the user types it and as Arguments keeps it: -q is stored as
  // "--quiet", so code that calls has() or value() passes this spelling, not the alias. One name
  // may mean different things to two commands: --count is a flag for find and takes a value for
  // collocates.
  std::string_view name;   // "--stopwords"
  // When this is empty, spelled writes the name alone; otherwise the alias comes first, as in "-q,
  // --quiet". Among the arrays below only build's --quiet has one. Elsewhere "" holds the place,
  // because the fields are filled by position and leaving one out would shift the texts after it.
  std::string_view alias;  // "-q", or empty
  // Being empty is what marks a flag; there is no separate field for it. With "N" the help shows
  // "--jobs N" and the parser takes the next argument as the value. With "" the help shows "--raw"
  // and the next argument stays an argument of its own.
  std::string_view value;  // what the value is called in the usage ("FILE"); empty for a flag
  // Completes a sentence that begins with the option's name: "--width needs " and then "a number
  // of cells, 1 to 99,999". So it starts in lower case and has no full stop. The range is only
  // worded here: changing the text does not change which numbers a command takes, and the two have
  // to be kept alike.
  std::string_view needs;  // for an option with a value, what a missing or bad one says it needs
  // The lines are parted by \n, with no indentation and no \n at the end. print_subcommand_help
  // puts 20 blanks after each line break and ends the last line itself, so a closing \n here would
  // print one more line of nothing but blanks.
  std::string_view help;   // its lines in --help, each but the first indented by the table
  // The value is given only as --name=VALUE; the option alone takes its default.
  bool optional_value = false;
};

// One row of the table, made only of views and a span, so copying it copies pointers and lengths,
// not text. What it points at must outlive it: string literals and the constexpr arrays at
// namespace scope do, while a std::string or an array local to a function would not.
struct Subcommand {
  // Compared whole and with regard to case by subcommand_named: "find" gives its row, "Find" none.
  // usage_line prints the same text after the tool's name. Adding or renaming a row also concerns
  // the dispatch, which holds the entry point for it.
  std::string_view name;
  // usage_line puts one blank before this text and nothing after it, so it begins without a blank
  // and holds no line break: "NAME" gives "usage: quaridex-base check NAME". Longer ones are
  // adjacent literals that the compiler joins as they are, so the blank between two parts must
  // stand inside one of the quotes, as in " [--metadata FILE] [-q]".
  std::string_view arguments;  // after the name, as the usage line shows them
  std::string_view summary;    // one line for the command's own help
  // Printed straight after the usage line exactly as written, with no wrapping, indentation or
  // line break added. The last line therefore ends in \n, without which "options:" would follow on
  // the same line. Lines are broken by hand, so a change in the middle of a paragraph may call for
  // moving the breaks after it.
  std::string_view details;    // the subcommand's --help, between its usage line and its options
  // Their order is the order in which --help lists them. An empty span, as check's {}, makes
  // print_subcommand_help return before it writes "options:", so no heading stands over an empty
  // list. The span takes its length from the array, so adding an option needs no count changed.
  std::span<const Option> options;
};

// The options that several commands take alike.
inline constexpr Option kTextsOption{"--texts", "", "LIST", "names of texts or patterns with *, comma-separated",
                                     "only the texts of a set of texts that LIST names (names, or\n"
                                     "patterns with * for any characters, comma-separated)"};
// Shared by find, words, plot, collocates and clusters, so a change of wording reaches all five.
// The option may be repeated, and Arguments::value gives only the last one: code that wants each
// condition has to walk Arguments::options, which keeps them in order. The signs < and > mean
// redirection to a shell, so a user quotes the condition: unquoted, year>1600 would pass "year"
// and send the output to a file named 1600.
inline constexpr Option kWhereOption{"--where", "", "COND",
                                     "a condition such as genre=law, year!=1611, year<1700 or year>1600",
                                     "only the texts whose metadata meets COND: FIELD=VALUE,\n"
                                     "FIELD!=VALUE, FIELD<NUMBER or FIELD>NUMBER (again for more)"};
// Taken by find and plot. It changes the unit of distance, not only its size: lines without it,
// words with it. Counting goes both ways, so with N = 2 and WORD1 as the 10th word, WORD2 may be
// the 8th, 9th, 11th or 12th. Stop words take up places: in "light of heaven", with "of" a stop
// word, the outer words are 2 apart, and N = 1 does not join them.
inline constexpr Option kWithinOption{"--within", "", "N", "a number of words, 1 to 999",
                                      "AND and NOT by words: WORD2 within N words either side of\n"
                                      "WORD1 (1: the next or the previous word), across line ends,\n"
                                      "a stop word counted, not across a volume's edge; without it,\n"
                                      "within 2 lines"};
// Taken by words, collocates, keywords and clusters; find and plot describe a --tsv of their own.
// The summary goes to standard error so that standard output holds one header and rows of one
// shape, which a program can read without having to set a last line of another form aside.
inline constexpr Option kTsvOption{"--tsv", "", "", "",
                                   "the rows as tab-separated values under a header row of the JSON\n"
                                   "keys; the summary, how the numbers were made too, on standard\n"
                                   "error as one line, \"# \" and the JSON summary"};
// Its help leans on --tsv, so an array that takes this one needs a --tsv beside it, as the four
// that use it have. The cells are the same and only the writing differs: under RFC 4180 a cell
// that holds a comma, a double quote or a line break is enclosed in double quotes, and each quote
// inside it is doubled.
inline constexpr Option kCsvOption{"--csv", "", "", "",
                                   "the rows as --tsv gives them, as CSV (RFC 4180, CRLF line ends)"};

// --fold and --keep-letters are alternatives, as the | in build's usage line says, and they decide
// what counts as a word. Words are runs of A-Z and a-z: folded, "naïve" becomes "naive" and is
// listed as NAIVE; kept, the ï is no such letter and cuts it into NA and VE. The usage line shows
// only the alias -q, but Arguments holds that option as "--quiet". --jobs sets how many volumes
// are laid out at once and must not alter the set that results.
inline constexpr Option kBuildOptions[] = {
    {"--encoding", "", "NAME", "an encoding's name, as iconv -l lists them",
     "read SOURCE in encoding NAME (cp437, UTF-8, or any that\n"
     "iconv -l lists); without it UTF-8, UTF-16 with its mark, or\n"
     "else Windows-1252, with a warning"},
    {"--keep-letters", "", "", "",
     "keep letters outside A-Z as code page 437 letters where it has\n"
     "them (they then split words, as the program's word rule does)"},
    {"--fold", "", "", "",
     "write every letter outside A-Z as A-Z letters (e-acute e,\n"
     "sharp s ss), so that every word can be found: the default"},
    {"--stopwords", "", "FILE", "a file", "leave the words of FILE out of the word list and the index"},
    {"--metadata", "", "FILE", "a file",
     "with several sources or a folder, keep FILE (tab-separated: a\n"
     "header of fields, then a text's name and its values a line)\n"
     "with the set, for --where and --by"},
    {"--quiet", "-q", "", "", "leave out the closing line (NAME: lines, words, occurrences)"},
    {"--volumes", "", "", "",
     "a text beyond one base: volumes NAME1, NAME2, ... each a base,\n"
     "cut between lines (after a near blank line), and the listing\n"
     "NAME.volumes, replaced as a whole set; the source is read as a\n"
     "stream, each volume written when full (at most 99,999 volumes)"},
    {"--jobs", "", "N", "a number of jobs, 1 to 64",
     "with --volumes or a set of texts, lay out N volumes at once\n"
     "(default: the machine's cores); the set is the same for any N"},
};
// --color is the one option whose last field is true. spelled prints it as "--color[=WHEN]", and
// its value comes only after "=": in "find NAME --color LIGHT" the word LIGHT stays part of the
// query, where an ordinary option with a value would take it. --count is a flag here, and
// --by-text and --by divide the number it gives, so they go with it. --sort takes its keys in
// order: with 1R,2R the first word to the right decides, and the second only where the first is
// equal.
inline constexpr Option kFindOptions[] = {
    kTextsOption,
    kWhereOption,
    kWithinOption,
    {"--json", "", "", "",
     "one JSON object a row, {\"id\":1,\"line\":45,\"excerpt\":...,\"text\":...}\n"
     "(text: the whole line; source_file, source_line and\n"
     "source_column where the base keeps its source's places),\n"
     "then {\"total\":N,\"made\":{...}}: the version, the base, its\n"
     "lines, the query as read and the options that shaped the rows;\n"
     "with --kwic one a hit, its place and left, hit and right (the\n"
     "row's whole words either side of the hit); with --count\n"
     "--by-text or --by, one a text or value"},
    {"--tsv", "", "", "",
     "the same as a table, a header row of the JSON keys, then a row\n"
     "a line, cells parted by tabs (empty where a row has none); the\n"
     "last JSON object on standard error as one line after \"# \""},
    {"--csv", "", "", "", "the same as --tsv, as RFC 4180 CSV (commas, quotes, CRLF)"},
    {"--count", "", "", "", "only the number of rows"},
    {"--by-text", "", "", "",
     "with --count, the rows of each text of a set of texts, a line a\n"
     "text (JSON: {\"text\":NAME,\"count\":N} a text)"},
    {"--by", "", "FIELD", "a field of the set's metadata",
     "with --count, the rows of the texts of each value of FIELD of\n"
     "the set's metadata, a line a value"},
    {"--raw", "", "", "", "the stored bytes of each row, not UTF-8"},
    {"--case-sensitive", "", "", "",
     "only the occurrences spelt in the text as QUERY is typed,\n"
     "letter for letter: each whole word, both sides of &, | and !,\n"
     "every word of a phrase, a pattern's * any letters (a\n"
     "/regular expression/ still matches any case)"},
    {"--kwic", "", "", "",
     "each hit at the middle column with the text before and after it,\n"
     "across the lines around it"},
    {"--width", "", "N", "a number of columns, 20 to 99,999",
     "N columns a --kwic row (default: on a terminal its width, else\n"
     "80)"},
    {"--sort", "", "KEYS", "keys such as hit, 1L or 1R,2R",
     "--kwic rows sorted by the hit or the words at places left (1L)\n"
     "or right (1R) of it, in capitals, in the keys' order"},
    {"--source", "", "", "",
     "each row as FILE:LINE:COLUMN: text, the place of its hit in the\n"
     "source file the base was built from, as grep -n --column prints"},
    {"--color", "", "WHEN", "auto, always or never",
     "the hit in colour: auto (the default) on a terminal unless\n"
     "NO_COLOR is set, always, or never",
     true},
    {"--jobs", "", "N", "a number of jobs, 1 to 64",
     "make the rows of N volumes of a set at once (default: the\n"
     "machine's cores); the output is the same for any N"},
};
// --exact goes by the 14 letters the list keeps: "incomprehensible" and "incomprehensibly" both
// become INCOMPREHENSIB and count as one word. DP is half the sum of the differences between each
// part's share of the text and its share of the word: with 10 parts of equal size and a word found
// in only one, (0.9 + 9 × 0.1) / 2 = 0.9. --ignore takes words out of the list and its totals, but
// the parts keep the whole text's size, so the DP of the other words does not move.
inline constexpr Option kWordsOptions[] = {
    kTextsOption,
    kWhereOption,
    {"--exact", "", "", "", "PATTERN is one word (by its first 14 letters), listed alone"},
    {"--by-count", "", "", "", "the words with the most occurrences first"},
    {"--by-text", "", "", "",
     "each word's occurrences in each text of a set of texts, a line\n"
     "a word and a text (JSON: \"text\" added to each word's object)"},
    {"--by", "", "FIELD", "a field of the set's metadata",
     "each word's occurrences in the texts of each value of FIELD of\n"
     "the set's metadata, a line a word and a value"},
    {"--json", "", "", "",
     "one JSON object a word, {\"word\":\"LIFE\",\"count\":12}, then\n"
     "{\"total\":WORDS,\"occurrences\":N}; with --dispersion each word\n"
     "adds \"range\":R,\"dp\":X and the last object \"parts\":K"},
    kTsvOption,
    kCsvOption,
    {"--dispersion", "", "", "",
     "each word's range (how many parts of the text hold it) and\n"
     "DP (Gries' deviation of proportions: 0 spread as the parts\n"
     "are, towards 1 bunched in one) over the volumes of a set,\n"
     "else 10 equal parts of the lines"},
    {"--parts", "", "K", "a number of parts, 2 or more, or texts",
     "K equal parts of the text's lines (through a set, one volume\n"
     "after another) for --dispersion, which it implies; texts: one\n"
     "part a text of a set of texts (their default)"},
    {"--ignore", "", "FILE", "a file",
     "list no word of FILE (a list as build --stopwords reads it);\n"
     "the totals are of the words listed, DP's parts the whole text's"},
    {"--jobs", "", "N", "a number of jobs, 1 to 64",
     "read N volumes of a set at once (default: the machine's cores);\n"
     "the output is the same for any N"},
};
// --width counts cells here, not columns as in find: --width 60 gives 60 cells with the labels
// beside them, while the default takes the labels off the 80 columns first. In the table forms a
// row is one query and one cell, so 3 queries over 60 cells make 180 rows under the header. The
// "-" that --svg accepts is its value, not an option, because an option with a value takes the
// next argument for it. --json, --tsv and --csv are written out here because their rows are cells,
// not words.
inline constexpr Option kPlotOptions[] = {
    kTextsOption,
    kWhereOption,
    kWithinOption,
    {"--width", "", "N", "a number of cells, 1 to 99,999",
     "N cells a row (default: on a terminal its width, COLUMNS or\n"
     "the terminal's own, else 80 columns, less the labels; never\n"
     "more cells than lines)"},
    {"--ascii", "", "", "", "the marks .:|# instead of the blocks"},
    {"--case-sensitive", "", "", "",
     "only the occurrences spelt in the text as each QUERY is typed,\n"
     "letter for letter (as find --case-sensitive)"},
    {"--dispersion", "", "", "",
     "each query's range (how many parts of the text hold its\n"
     "rows) and DP (Gries' deviation of proportions) after its\n"
     "total, under a heading; the parts are a set's volumes, else\n"
     "10 equal parts of the lines"},
    {"--parts", "", "K", "a number of parts, 2 or more, or texts",
     "K equal parts of the text's lines (through a set, one volume\n"
     "after another) for range and DP; implies --dispersion; texts:\n"
     "one part a text of a set of texts (their default)"},
    {"--json", "", "", "",
     "one JSON object a query, {\"query\":\"LIGHT\",\"total\":N,\n"
     "\"cells\":[C1,...],\"range\":R,\"dp\":X}, then\n"
     "{\"lines\":L,\"cells\":C,\"parts\":K,\"made\":{...}}: the\n"
     "version, the base and the settings"},
    {"--tsv", "", "", "",
     "a row a query and a cell: query, cell, first_line, last_line,\n"
     "rows, under a header row; the --json summary on standard\n"
     "error after \"# \""},
    {"--csv", "", "", "", "the rows of --tsv as CSV (RFC 4180)"},
    {"--svg", "", "FILE", "a file name, or - for standard output",
     "the plot drawn as an SVG picture into FILE (- for standard\n"
     "output): a band a query, a tick a row at its line"},
    {"--jobs", "", "N", "a number of jobs, 1 to 64",
     "read N volumes of a set at once (default: the machine's cores);\n"
     "the output is the same for any N"},
};
// --min looks at W's own occurrences and --min-count at its meetings with WORD: a W with 50
// occurrences that meets WORD 3 times passes --min 10 and fails --min-count 5. One WORD with W
// twice in its span makes 2 pairs but counts once by nodes. By pairs, with f(WORD) = 20, f(W) =
// 50, S = 10 and N = 10,000, E = 20 × 50 × 10 / 10,000 = 1, so 4 pairs give MI = log2(4 / 1) = 2
// and t = (4 - 1) / 2 = 1.5. --ignore hides rows only, so the other scores stay as they are.
inline constexpr Option kCollocatesOptions[] = {
    kTextsOption,
    kWhereOption,
    {"--measure", "", "M", "g2, mi, t or logdice",
     "rank and score by M: g2 (log-likelihood, the default), mi (mutual\n"
     "information), t (t-score) or logdice"},
    {"--span", "", "SPAN", "a span such as 5L,5R (words before and after) or lines",
     "nL,mR: the n words before WORD and the m after it, across line\n"
     "ends (0 to 99 each); lines (the default): 2 lines either way"},
    {"--count", "", "C", "pairs or nodes",
     "pairs (the default): each occurrence of W within the span of\n"
     "an occurrence of WORD; nodes: the occurrences of WORD with W in\n"
     "their span (for two lines the total of find NAME 'WORD & W')"},
    {"--min", "", "N", "a number of occurrences", "only words with N occurrences or more of their own"},
    {"--min-count", "", "N", "a number of occurrences", "only words that meet WORD N times or more"},
    {"--case-sensitive", "", "", "",
     "only WORD's occurrences spelt in the text as it is typed, letter\n"
     "for letter (its other ones count as neither WORD nor W)"},
    {"--top", "", "N", "a number of rows (0 for all)",
     "the first N words (default 20; 0 lists every word that meets WORD)"},
    {"--ignore", "", "FILE", "a file",
     "list no word of FILE (a list as build --stopwords reads it) as a\n"
     "collocate; the counts of the table still take them in"},
    {"--jobs", "", "N", "a number of jobs, 1 to 64",
     "count N volumes of a set at once (default: the machine's cores);\n"
     "the output is the same for any N"},
    {"--json", "", "", "",
     "one JSON object a word, {\"word\":\"LIGHT\",\"count\":3,\"total\":9,\n"
     "\"near\":40,\"g2\":12.5}, then {\"rows\":R,\"node_total\":...}, with\n"
     "\"count\":\"pairs\" when it counts pairs"},
    kTsvOption,
    kCsvOption,
};
// --texts is written out instead of shared because here it picks one side of the comparison out of
// a set, and REFERENCE then falls away. Take f1 = 8, f2 = 2 and N1 = N2 = 1,000: E for f1 is 10 ×
// 1,000 / 2,000 = 5, the log ratio is log2(4) = 2 and G2 is about 3.87, so the word passes --p
// 0.05 and fails --p 0.001. --min adds both sides, so 8 + 2 passes --min 10. With f2 = 0 the ratio
// takes 0.5 instead, giving log2(16) = 4.
inline constexpr Option kKeywordsOptions[] = {
    {"--texts", "", "LIST", "names of texts or patterns with *, comma-separated",
     "NAME's texts that LIST names, against the rest of the set (or\n"
     "the texts of --reference-texts) instead of REFERENCE"},
    {"--reference-texts", "", "LIST", "names of texts or patterns with *, comma-separated",
     "with --texts, the texts of NAME to compare them with"},
    {"--less", "", "", "", "the words relatively less frequent in NAME, absent ones too"},
    {"--min", "", "N", "a number of occurrences", "only words with N occurrences or more on both sides together"},
    {"--p", "", "P", "a p-value above 0 and at most 1, such as 0.05 or 0.001",
     "only words whose G2 has a p-value of P or less (chi-square,\n"
     "one degree of freedom: 0.05 at G2 3.84, 0.001 at 10.83)"},
    {"--top", "", "N", "a number of rows (0 for all)", "the first N words (default 20; 0 lists every one)"},
    {"--ignore", "", "FILE", "a file",
     "rank no word of FILE (a list as build --stopwords reads it);\n"
     "N1 and N2 still count every occurrence of each side"},
    {"--json", "", "", "",
     "one JSON object a word, {\"word\":\"LORD\",\"count\":40,\n"
     "\"reference_count\":3,\"g2\":51.2,\"log_ratio\":3.1,\"p\":1.2e-12,\n"
     "\"per_million\":812.5,\"reference_per_million\":60.9}, then\n"
     "{\"total\":ROWS,\"tokens\":N1,\"reference_tokens\":N2}"},
    kTsvOption,
    kCsvOption,
};
// Places count from either end: with N = 3 the middle word is both 2L and 2R. A run of 5 unbroken
// words holds 5 - 3 + 1 = 3 sequences of 3; if its third word is a stop word or stands in the FILE
// of --ignore, two runs of 2 remain and give none. So --ignore changes which sequences exist,
// where in words and collocates it only leaves rows out. --stop-at none still ends a sequence at a
// stop word. A sequence that occurs once shows only with --min 1, since the default is 2.
inline constexpr Option kClustersOptions[] = {
    kTextsOption,
    kWhereOption,
    {"--at", "", "PLACE", "a place such as 1L (the first word) or 1R (the last)",
     "only the sequences with WORD at PLACE: 1L the first word, 2L\n"
     "the second, ..., 1R the last, 2R the one before it (without\n"
     "--at: anywhere)"},
    {"--stop-at", "", "S", "punctuation, lines or none",
     "what ends a sequence besides a stop word: punctuation (the\n"
     "default), any character between two words but a letter, a\n"
     "blank, ' or -, and an empty line; lines, those and each line\n"
     "end; none, nothing more"},
    {"--min", "", "N", "a number of occurrences, 1 or more", "only sequences that occur N times or more (default 2)"},
    {"--top", "", "N", "a number of rows (0 for all)", "the first N sequences (default 20; 0 lists every one)"},
    {"--ignore", "", "FILE", "a file",
     "the words of FILE (a list as build --stopwords reads it) end a\n"
     "sequence, as a stop word the index leaves out does"},
    {"--json", "", "", "",
     "one JSON object a sequence, {\"cluster\":\"OF THE LORD\",\n"
     "\"count\":7}, then {\"total\":ROWS,\"length\":N}"},
    kTsvOption,
    kCsvOption,
};

// The array's length is deduced from its rows, so each is spelled out as Subcommand{...}; bare
// braces would give the deduction no type. subcommand_named takes the first match from the top, so
// a second row of the same name would not be reached. Neighbouring literals join and only a comma
// parts two fields, so dropping one merges them and moves the later fields up. In "caf\xC3\xA9
// finds" the blank after the escape matters: a hex escape takes in every hex digit that follows,
// so an e right behind \xA9 would become part of it.
inline constexpr std::array kSubcommands{
    Subcommand{"build",
               "[--volumes [--jobs N]] SOURCE... NAME [--encoding NAME] [--fold | --keep-letters] [--stopwords FILE]"
               " [--metadata FILE] [-q]",
               "make a text base from a plain text",
               "Makes NAME.TXT, NAME.LST and NAME.IDX from SOURCE: a plain text file, a named pipe\n"
               "or - for standard input (read once, as a stream). NAME may be given as NAME.TXT.\n"
               "SOURCE is read as UTF-8 when it is that, as UTF-16 when it begins with its\n"
               "byte-order mark, and else as Windows-1252 (with a warning); --encoding names\n"
               "another; a base's own .TXT is read as its lines. Every letter outside A-Z is\n"
               "written as its A-Z letters (\xC3\xA9 e, \xC3\x9F ss, \xC3\xA6 ae), so that every word can be\n"
               "found; any other character without a code page 437 form becomes its nearest\n"
               "ASCII form (dashes -, curly quotes ' \", ... for the ellipsis, blanks for Unicode\n"
               "spaces), '?' only when it has none.\n"
               "Lines longer than 72 characters wrap at a blank; tabs become blanks; control\n"
               "bytes and NUL become blanks. Words are the runs of the letters A-Z and a-z,\n"
               "listed in capitals by their first 14 letters; a build says how many longer words\n"
               "are listed as one, and (with --keep-letters) how many words other letters split.\n"
               "A source beyond the format's limits (99,999 lines, words or occurrences) is\n"
               "refused as soon as it passes them. The base is replaced whole or not at all:\n"
               "builds of one base wait for each other (NAME.lock), and a build killed between\n"
               "its renames is completed by the next command on the base (NAME.journal).\n"
               "Built from a file, a base keeps beside it NAME.sources: where each of its lines\n"
               "starts in the source (its absolute name, line and byte column), for find\n"
               "--source; built from standard input or a pipe, it keeps none.\n"
               "More than one SOURCE, or a folder, makes a set of texts (with --volumes or\n"
               "without): each file a text, named by its file name (by its path where names\n"
               "clash), its encoding decided for it, in volumes of its own. A folder gives its\n"
               "files below it in path order; hidden ones (.name), files with a NUL byte in\n"
               "their first 64 KiB and symbolic links to anything but a file are passed over\n"
               "with a note. - is a SOURCE only on its own.\n"
               "Exit status 0, or 2 on failure.\n",
               kBuildOptions},
    Subcommand{"check",
               "NAME",
               "report every fault of a text base",
               "Reads NAME.TXT, NAME.LST and NAME.IDX and reports every fault with the file and\n"
               "the entry, record or line: lengths that are not whole records, files longer than\n"
               "a base's largest (read only that far), words out of order or listed twice, chain\n"
               "heads and next records that name no record, chains that loop or go back in line\n"
               "order, occurrences that do not match the text. Bytes of the base are quoted\n"
               "escaped (\\x1B). A replace that a killed build left half done is completed first\n"
               "and reported. NAME.sources, when the base keeps one, is checked too: its rows,\n"
               "the number of lines it maps. A set (NAME.volumes) is checked volume by volume.\n"
               "Exit status 0 for a sound base, 1 when faults were found, 2 when a file cannot be\n"
               "opened.\n",
               {}},
    Subcommand{"find",
               "NAME QUERY... [--json | --tsv | --csv] [--count [--by-text | --by FIELD] | --kwic [--width N] "
               "[--sort KEYS]] "
               "[--source] [--raw] [--within N] [--case-sensitive]"
               " [--color[=WHEN]] [--texts LIST] [--where COND] [--jobs N]",
               "list what a query finds, as the program lists it",
               "Runs QUERY (WORD1 [([&],|,!) WORD2]) on the base NAME and prints every row of\n"
               "every result page, one a line: running number, line number, excerpt. The words\n"
               "after NAME are one query, joined by blanks. Letters are taken in capitals,\n"
               "accented ones folded as build --fold writes them (caf\xC3\xA9 finds CAFE).\n"
               "--case-sensitive takes only the occurrences spelt in the text as typed (LORD,\n"
               "Lord and lord apart), on both sides of &, | and !.\n"
               "A word may be a PATTERN with * anywhere (LIGHT*, *NESS, L*T: every listed word\n"
               "that matches, their number said on standard error) or a \"phrase of words\"\n"
               "(the words next to each other in order, also from the end of a line onto the\n"
               "next; each word by its first 14 letters, as the list holds it). A query joins\n"
               "at most two; for three words or more in a row, quote them as a phrase.\n"
               "A word may also be a regular expression between slashes, as PCRE2 reads it\n"
               "(/LO[VW]E[DS]?/, /lov.*/): every listed word it matches whole, from its first\n"
               "letter to its last, without regard to case. The list holds a word by its first\n"
               "14 letters in capitals, and that is what is matched; in a phrase it stands for\n"
               "any word it matches at its place. One that backtracks too far on a word is\n"
               "refused, naming the word (exit status 2).\n"
               "Rows are shown as UTF-8, control bytes as their code page 437 glyphs. NAME is\n"
               "found as the program finds it: NAME.TXT names the text file, and a name that\n"
               "does not exist is matched without regard to case.\n"
               "NAME may be a set of volumes (NAME.volumes): the rows of each volume follow in\n"
               "order, numbered through the set, each naming its volume and its line there\n"
               "(NAME3:1234; \"volume\", \"line\" and \"set_line\", the line through the set as\n"
               "plot counts it, in JSON). Exit status 0 with rows, 1 when nothing is found (one\n"
               "line says why), 2 for a query that does not parse or a base that cannot be\n"
               "opened.\n",
               kFindOptions},
    Subcommand{"words",
               "NAME [PATTERN] [--exact] [--by-count] [--by-text | --by FIELD] [--json | --tsv | --csv] "
               "[--dispersion [--parts K|texts]] [--ignore FILE] [--texts LIST] [--where COND] [--jobs N]",
               "the word list with each word's occurrences",
               "Prints each word of NAME.LST (those that PATTERN matches, when given: a prefix,\n"
               "or letters with * anywhere, as LIGHT*, *NESS or L*T, or a regular expression\n"
               "between slashes, /LO.E[DS]?/, matched as find matches it) and the number of\n"
               "occurrences in its chain; with --exact, PATTERN is one word and only it is\n"
               "listed. NAME may be a set of volumes (NAME.volumes): each word's occurrences\n"
               "are summed over the volumes. --dispersion adds each word's range and DP over\n"
               "the parts of the whole text, under a heading that names the columns and the\n"
               "parts; see quaridex-base(1) for DP. Exit status 0, 1 when no word matches\n"
               "PATTERN (or the --exact word is not listed), or 2 for bad arguments or a file\n"
               "that cannot be opened.\n",
               kWordsOptions},
    Subcommand{"plot",
               "NAME QUERY [QUERY ...] [--width N] [--ascii] [--case-sensitive] [--dispersion [--parts K|texts]] "
               "[--json | --tsv | --csv | --svg FILE] [--texts LIST] "
               "[--where COND] [--within N]"
               " [--jobs N]",
               "where in the text each query's rows fall",
               "Draws a dispersion plot: one row for each QUERY, the text's lines spread over the\n"
               "row's cells, each cell showing how many of the query's rows fall on its lines:\n"
               "blank for none, then \u2581\u2582\u2583\u2584\u2585\u2586\u2587\u2588 up to the fullest cell of the "
               "plot. The query\n"
               "and its total stand at the left; under the rows a scale gives the first line of\n"
               "a cell every few cells (and, for a set of volumes, where each volume starts).\n"
               "--dispersion adds each query's range and DP over the parts of the text between\n"
               "its total and its cells; see quaridex-base(1) for DP.\n"
               "--svg FILE draws the plot as a picture instead, each row a tick at its own line,\n"
               "and prints nothing else; --tsv and --csv give the cells as rows of a table.\n"
               "Unless standard output is a terminal, the cells are those of 80 columns (or\n"
               "--width), whatever COLUMNS holds.\n"
               "NAME may be a set of volumes (NAME.volumes). Exit status 0 when some query has\n"
               "rows, 1 when none has, 2 for bad arguments or a base that cannot be opened.\n",
               kPlotOptions},
    Subcommand{
        "collocates",
        "NAME WORD [--measure M] [--span SPAN] [--count C] [--min N] [--min-count N] [--case-sensitive] [--top N] "
        "[--ignore FILE] [--texts LIST] [--where COND] [--jobs N] [--json | --tsv | --csv]",
        "the words that meet WORD within two lines or a span",
        "Lists the words W that stand within two lines of WORD (or of any word that a\n"
        "PATTERN with * or a /REGULAR EXPRESSION/ matches, as find takes them), or\n"
        "within a span of words with --span, ranked by log-likelihood or the --measure\n"
        "named. A header line names the columns, then the span and what is counted,\n"
        "\"(span 2 lines, pairs)\": W, the\n"
        "pairs of an occurrence of WORD and one of W within its span (with --count\n"
        "nodes, the count of WORD's occurrences with W within the span), W's own\n"
        "occurrences, and the score, G2 negative when W keeps away from WORD. Ties go by\n"
        "the count, then the word. Every measure comes from one two-by-two table: by\n"
        "pairs over the S places of every occurrence's span (S = n + m for nL,mR; for\n"
        "lines, the other occurrences of its lines), so that E = f(WORD) f(W) S / N,\n"
        "MI = log2(pairs / E), t = (pairs - E) / sqrt(pairs), G2 over the four cells,\n"
        "logDice = 14 + log2(2 pairs / (f(WORD) + f(W))); by nodes over the occurrences:\n"
        "see quaridex-base(1). The index is read once. NAME may be a set of volumes\n"
        "(NAME.volumes): its cells are summed over the volumes, and no span reaches\n"
        "across a volume's edge. Exit status 0 with words, 1 when WORD is absent or meets\n"
        "no word, 2 for bad arguments or a base that cannot be opened.\n",
        kCollocatesOptions},
    Subcommand{"keywords",
               "NAME REFERENCE [--less] [--min N] [--p P] [--top N] [--ignore FILE] [--json | --tsv | --csv] | "
               "NAME --texts LIST [--reference-texts LIST] ...",
               "the words more frequent in NAME than in REFERENCE",
               "Lists the words relatively more frequent in NAME than in REFERENCE (with --less,\n"
               "relatively less frequent, words absent from NAME too), each a base or a set of\n"
               "volumes, ranked by log-likelihood. A header line names the columns and\n"
               "gives each side's occurrences, N1 and N2: the word, its occurrences f1 in NAME\n"
               "and f2 in REFERENCE, G2 and the log ratio: G2 = 2 * sum of O ln(O/E) over the\n"
               "cells a = f1, b = f2, c = N1 - f1, d = N2 - f2 (E = row total * column total /\n"
               "N), negative where f1 falls short of its E; log ratio = log2((f1/N1)/(f2/N2)),\n"
               "a 0 taken as 0.5; then the p-value of G2 (chi-square, one degree of freedom,\n"
               "shown to 3 digits, below 1e-300 as <1e-300) and each side's frequency per\n"
               "million, f1/N1 and f2/N2 times 1,000,000. Ties go by the log ratio, then the\n"
               "word. Each index is read once; over a set each word's occurrences are summed\n"
               "over its volumes. Exit status 0 with words, 1 when no word is listed (the same\n"
               "base twice, say), 2 for bad arguments or a base that cannot be opened.\n",
               kKeywordsOptions},
    Subcommand{"clusters",
               "NAME N [WORD] [--at PLACE] [--stop-at S] [--min N] [--top N] [--ignore FILE] [--texts LIST] [--where "
               "COND] [--json | --tsv | --csv]",
               "the sequences of N words that recur most often",
               "Lists the sequences of N words (2 to 8) that occur most often in NAME: N words\n"
               "of the text one after another, also from the end of a line onto the next, as\n"
               "the index places them; a stop word, which the index leaves out, ends a sequence,\n"
               "and by default (--stop-at punctuation, where other concordancers stop) so does\n"
               "a character between two words other than a letter, a blank, an apostrophe or a\n"
               "hyphen (a comma, a full stop, a digit), and an empty line; --stop-at lines stops\n"
               "at every line end too, --stop-at none at none of these.\n"
               "With WORD (a word, or a PATTERN with *) only the sequences that hold it, anywhere\n"
               "or at the place --at names. A header line names the columns: the count, then the\n"
               "sequence's words as listed. The most frequent come first, equal counts in the\n"
               "order of their words, word by word. The index is read once. NAME may be a set\n"
               "of volumes (NAME.volumes): the counts are summed over the volumes, and no\n"
               "sequence runs across a volume's edge. Exit status 0 with sequences, 1 when WORD\n"
               "is absent or no sequence occurs often enough, 2 for bad arguments or a base\n"
               "that cannot be opened.\n",
               kClustersOptions},
};

// "usage: quaridex-base COMMAND ARGUMENTS".
std::string usage_line(const Subcommand& command);

// The command's --help: its usage line, its details and its options, one a line.
void print_subcommand_help(const Subcommand& command, std::ostream& out);

// The row of the subcommand `name`. REQUIRES: it is in the table.
const Subcommand& subcommand_named(std::string_view name);

}  // namespace quaridex::tools
