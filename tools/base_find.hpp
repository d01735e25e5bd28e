#pragma once
// `quaridex-base find`: a query answered by the program's own page builder, every row of
// every page printed.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

// The query as the line editor hands it over: code-page-437 bytes (UTF-8 is converted),
// control bytes dropped, small letters in capitals, at most 32 characters, trailing
// blanks removed.
std::string query_as_typed(std::string_view argument);

// The row as printed: trailing blanks removed, shown as UTF-8 unless `raw`.
std::string printed_row(std::string_view row, bool raw);

// The same, appended to `out`.
void append_printed_row(std::string& out, std::string_view row, bool raw);

// The whole subcommand: find NAME QUERY [--raw]. Exit status 0 with rows, 1 when nothing is
// found, 2 for a query that does not parse or a base that cannot be opened.
int run_find(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
