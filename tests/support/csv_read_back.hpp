#pragma once
// A table written as CSV or TSV read back by a real CSV reader, Python's csv module, as a
// spreadsheet or R would read it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quaridex::testing {

// Whether python3 and its csv module are here to read with.
inline bool csv_reader_present() { return std::system("python3 -c 'import csv' 2>/dev/null") == 0; }

// What `script` (Python, reading the file sys.argv[1] in the dialect sys.argv[2]) prints of
// `text` written to a file of its own.
inline std::string run_csv_reader(const std::string& script, const std::string& text, const char* dialect) {
  char name[] = "/tmp/quaridex-table-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "mkstemp failed";
  close(fd);
  std::ofstream(name, std::ios::binary) << text;
  const std::string command = "python3 -c '" + script + "' " + name + " " + dialect;
  std::string read;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) read.append(buffer, n);
    pclose(pipe);
  }
  unlink(name);
  return read;
}

// What the csv module reads back from `text` in `dialect` ("excel", "excel-tab"): each row's
// cells joined by U+001F, a row a line, each line escaped as Python's unicode_escape writes
// it (so the joins read "\x1f", a tab inside a cell "\t").
inline std::string read_back(const std::string& text, const char* dialect) {
  return run_csv_reader(
      "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\"), "
      "dialect=sys.argv[2]): print(\"\\x1f\".join(r).encode(\"unicode_escape\").decode())",
      text, dialect);
}

// The same rows, each as its cells: Python writes a cell's end as U+001F and a row's as
// U+001E, which no cell of these tables holds.
inline std::vector<std::vector<std::string>> read_rows(const std::string& text, const char* dialect) {
  const std::string read = run_csv_reader(
      "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\"), "
      "dialect=sys.argv[2]): sys.stdout.write(\"\".join(c + \"\\x1f\" for c in r) + \"\\x1e\")",
      text, dialect);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> cells;
  std::string cell;
  for (const char c : read) {
    if (c == '\x1f') {
      cells.push_back(cell);
      cell.clear();
    } else if (c == '\x1e') {
      rows.push_back(cells);
      cells.clear();
    } else {
      cell += c;
    }
  }
  return rows;
}

}  // namespace quaridex::testing
