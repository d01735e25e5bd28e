/*
 * Runs one query against a text base and prints the rows it finds. run_find sorts the arguments,
 * passes the query through query_as_typed and the parser, opens the base, then asks
 * build_result_page for page after page, writing each out before the next is built. The open base
 * and the current page are held by the textbase code rather than passed around here, so the base
 * has to be open before the first page is requested.
 */
#include "tools/base_find.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/cp437.hpp"
#include "screen/message_texts.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base_builder.hpp"
#include "tools/tool_files.hpp"
#include "tools/exit_codes.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The field of the query window holds 32 characters.
constexpr std::size_t kQueryCharacters = 32;

constexpr std::string_view kFindUsage = "usage: quaridex-base find NAME QUERY [--raw]";

void print_message(screen::MessageCode code, std::ostream& err) {
  const screen::MessageLines lines = screen::message_lines(code);
  err << lines.first << '\n' << lines.second << '\n';
}

// Closes the base when the query is done, whichever way it ends.
struct FindSession {
  ~FindSession() { tb::close_text_base(); }
};

// Why `path` cannot be opened: asked again, since closing the other files of the base may
// have overwritten errno.
int open_error(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  // The file opened this time, so there is no errno to pass on; EACCES is the fixed answer that
  // run_find turns into text.
  return EACCES;
}

}  // namespace

std::string query_as_typed(std::string_view argument) {
  std::string query;
  for (const char c : source_to_cp437(argument)) {
    const auto b = static_cast<unsigned char>(c);
    // Skipped before the length check, so control bytes use up none of the 32 places, while
    // trailing blanks do, being removed only after the loop.
    if (b < 32 || b == 127) continue;
    if (query.size() == kQueryCharacters) break;
    query += tb::to_capital(c);
  }
  while (!query.empty() && query.back() == ' ') query.pop_back();
  return query;
}

void append_printed_row(std::string& out, std::string_view row, bool raw) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  if (raw) {
    out += row;
  } else {
    platform::append_cp437_as_utf8(out, row);
  }
}

std::string printed_row(std::string_view row, bool raw) {
  std::string printed;
  append_printed_row(printed, row, raw);
  return printed;
}

int run_find(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  std::vector<std::string> positional;
  bool raw = false;
  for (const std::string& a : arguments) {
    if (a == "--raw") {
      raw = true;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    err << kToolName << ": find: needs NAME and QUERY\n" << kFindUsage << '\n';
    return kExitTrouble;
  }
  std::string word1;
  std::string word2;
  tb::QueryOperator op = tb::kOneWord;
  if (tb::parse_query(query_as_typed(positional[1]), word1, word2, op) == 0) {
    err << screen::message_lines(screen::kInputSyntax).first << '\n';
    return kExitTrouble;
  }
  // Declared before the open, so that a failed open also ends in close_text_base.
  FindSession session;
  std::string failed;
  if (tb::open_text_base_named(positional[0], &failed) == 0) {
    err << tool_message(failed, "", std::string("cannot open: ") + std::strerror(open_error(failed))) << '\n';
    return kExitTrouble;
  }
  int rows_before = 0;
  bool read_fault = false;
  std::string printed;  // the rows of one page, written at once
  for (;;) {
    int rows_on_page = 0;
    // rows_before tells the builder where to go on: after pages of 20 and 5 rows the calls had 0
    // and 20, and the total is 25.
    const int result = tb::build_result_page(word1, word2, op, rows_before, rows_on_page);
    if (result == tb::kWordAbsent) {
      print_message(screen::kNothingFound, err);
      return kExitNothing;
    }
    // Kept across pages, so a fault on an early page is still reported after the last one.
    read_fault = read_fault || tb::page_read_fault();
    const tb::ResultPage& page = tb::result_page();
    printed.clear();
    for (int i = 0; i < rows_on_page; ++i) {
      // Only a pointer is passed, so the row's length comes from its terminating zero.
      append_printed_row(printed, page[static_cast<std::size_t>(i)].data(), raw);
      printed += '\n';
    }
    out << printed;
    rows_before += rows_on_page;
    if (result != tb::kPageFull) break;
  }
  if (read_fault) {
    err << tool_message(tb::text_base_names().index_name, "", screen::message_lines(screen::kTextReadingError).first)
        << '\n';
  }
  if (rows_before == 0) {
    print_message(screen::kNoCombination, err);
    return kExitNothing;
  }
  return kExitSuccess;
}

}  // namespace quaridex::tools
