// Queries over arbitrary bytes in all three files of a text base. The input is split into
// the text, the word list and the index at two offsets taken from its first four bytes;
// then a few queries run page after page. Nothing may crash, hang or hand out a row longer
// than 39 characters.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/word_lookup.hpp"

namespace tb = quaridex::textbase;

namespace {

std::string temp_dir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quaridex-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return dir;
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

struct Query {
  const char* word1;
  const char* word2;
  tb::QueryOperator op;
};
constexpr Query kQueries[] = {
    {"A", "", tb::kOneWord}, {"LIFE", "", tb::kOneWord}, {"A", "B", tb::kAnd},
    {"LIFE", "A", tb::kOr},  {"B", "A", tb::kNot},       {"ZZZZZZZZZZZZZZ", "A", tb::kOr},
};

// Every page of one query; the number of pages is bounded by the index through the chain
// walk limits, and by this loop as a second guard.
void run_query(tb::TextBase& base, tb::ResultPager& pager, const Query& query) {
  std::string word1 = query.word1, word2 = query.word2;
  tb::QueryOperator op = query.op;
  int rows_before = 0;
  for (int page = 0; page < 100000; ++page) {
    int rows = 0;
    const int result = tb::build_result_page(base, pager, word1, word2, op, rows_before, rows);
    if (result == tb::kWordAbsent) return;
    if (rows < 0 || rows > tb::kRowsPerPage) std::abort();
    for (int i = 0; i < tb::kRowsPerPage; ++i) {
      const tb::ResultRow& row = tb::result_page(pager)[static_cast<std::size_t>(i)];
      const std::size_t length = strnlen(row.data(), row.size());
      if (length == row.size()) std::abort();  // not terminated
      if (length != (i < rows ? static_cast<std::size_t>(tb::kRowCharacters) : 0u)) std::abort();
    }
    rows_before += rows;
    if (result != tb::kPageFull) return;
  }
  std::abort();  // a query that never ends
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t body = size - 4;
  const std::size_t cut1 = body == 0 ? 0 : ((static_cast<std::size_t>(data[0]) << 8) | data[1]) % (body + 1);
  const std::size_t rest = body - cut1;
  const std::size_t cut2 = rest == 0 ? 0 : ((static_cast<std::size_t>(data[2]) << 8) | data[3]) % (rest + 1);
  const std::uint8_t* bytes = data + 4;

  const std::string name = temp_dir() + "/BASE";
  write_file(name + ".TXT", bytes, cut1);
  write_file(name + ".LST", bytes + cut1, cut2);
  write_file(name + ".IDX", bytes + cut1 + cut2, rest - cut2);

  tb::TextBase base;
  tb::ResultPager pager;
  if (tb::open_text_base_named(base, name) != 1) std::abort();
  for (const Query& query : kQueries) run_query(base, pager, query);
  tb::close_text_base(base);
  return 0;
}
