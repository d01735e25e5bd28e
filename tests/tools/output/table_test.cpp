/*
 * Renders one small table, with cells that are awkward to print, in the plain, JSON, CSV and TSV
 * forms and compares the result with what each form promises. The header, rows and summary are
 * appended in that order to one string, while a second string catches whatever a form sends to
 * standard error instead. Plain and JSON output is checked directly, but CSV and TSV go through an
 * outside CSV reader, so quoting is judged by what a reader recovers. The last test covers how the
 * three form options choose a form or exclude each other.
 */
#include "tools/output/table.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/csv_read_back.hpp"

namespace quaridex::tools {
namespace {

// The first name is the key in JSON, CSV and TSV, the second the heading of the plain form, hence
// g2 and G2. The 2 rounds only in the plain form: 51.234 prints there as 51.23 and stays whole
// elsewhere.
constexpr Column kColumns[] = {
    {"word", "word", 14, -1, true},
    {"count", "count", 6},
    {"g2", "G2", 8, 2},
    {"text", "", 0, -1, true},
};

// Rows that hold what each delimited form has to quote or replace: a comma, a quote, a tab,
// a line end, a base's letter outside ASCII (code page 437's e-acute, 0x82) and a name in
// UTF-8, and a row without a value.
std::vector<std::vector<Cell>> awkward_rows() {
  return {
      {Cell::base_text("LORD"), Cell::whole_number(40), Cell::real_number(51.234), Cell::utf8_text("kjv, 1611")},
      {Cell::base_text("CAF\x82"), Cell::whole_number(3), Cell::real_number(-0.5),
       Cell::utf8_text("say \"hi\"\tthere")},
      {Cell::base_text("END"), Cell::whole_number(1234567), Cell::none(), Cell::utf8_text("two\nlines\r")},
  };
}

// For JSON the summary ends up in the returned string, for CSV in `err`. A caller that passes no
// `err` drops that part.
std::string table_of(TableForm form, std::string* err = nullptr) {
  std::string out;
  std::string summary_err;
  append_table_header(out, form, kColumns);
  for (const std::vector<Cell>& row : awkward_rows()) append_table_row(out, form, kColumns, row);
  TableSummary summary;
  summary.totals = {{"total", Cell::whole_number(3)}, {"tokens", Cell::whole_number(900)}};
  summary.made = {{"version", Cell::utf8_text("1.0")}, {"span", Cell::utf8_text("4L,4R")}};
  append_table_summary(out, summary_err, form, summary);
  if (err != nullptr) *err = summary_err;
  return out;
}

TEST(TableWriter, ThePlainFormPadsEachColumnToItsWidth) {
  std::string err;
  // Widths count characters, not bytes: the two-byte e-acute takes one column. A number too wide
  // for its column is not cut: 1234567 has seven digits in a width of 6 and pushes the rest of its
  // row one column right. The missing value still fills its 8 blanks.
  EXPECT_EQ(table_of(TableForm::kPlain, &err),
            "word            count       G2\n"
            "LORD               40    51.23 kjv, 1611\n"
            "CAF\xC3\xA9                3    -0.50 say \"hi\"\\x09there\n"
            "END            1234567          two\\x0Alines\\x0D\n");
  EXPECT_EQ(err, "");
}

TEST(TableWriter, JsonRowsCarryTheirKeysAndTheSummaryHowTheyWereMade) {
  const std::string out = table_of(TableForm::kJson);
  std::vector<nlohmann::json> objects;
  std::size_t start = 0;
  // Splitting at line ends works only because JSON escapes the one inside the last row's text.
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    objects.push_back(nlohmann::json::parse(out.substr(start, end - start)));
  }
  // Three rows and the summary; JSON has no header object.
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0], nlohmann::json::parse(R"({"word":"LORD","count":40,"g2":51.234,"text":"kjv, 1611"})"));
  EXPECT_EQ(objects[1]["word"], "CAF\xC3\xA9");
  EXPECT_EQ(objects[1]["text"], "say \"hi\"\tthere");
  EXPECT_FALSE(objects[2].contains("g2")) << "a cell without a value leaves its key out";
  EXPECT_EQ(objects[3], nlohmann::json::parse(R"({"total":3,"tokens":900,"made":{"version":"1.0","span":"4L,4R"}})"));
}

TEST(TableWriter, CsvAndTsvReadBackByACsvReaderAsTheirCells) {
  if (!testing::csv_reader_present()) GTEST_SKIP() << "no python3 to read CSV with";
  std::string err;
  const std::string csv = table_of(TableForm::kCsv, &err);
  EXPECT_EQ(testing::read_back(csv, "excel"),
            "word\\x1fcount\\x1fg2\\x1ftext\n"
            "LORD\\x1f40\\x1f51.234\\x1fkjv, 1611\n"
            "CAF\\xe9\\x1f3\\x1f-0.5\\x1fsay \"hi\"\\tthere\n"
            "END\\x1f1234567\\x1f\\x1ftwo\\nlines\\r\n");
  EXPECT_EQ(err, "# {\"total\":3,\"tokens\":900,\"made\":{\"version\":\"1.0\",\"span\":\"4L,4R\"}}\n")
      << "the summary goes beside the table, never into it";
  // The first line end is the header's, as no heading holds one, so a bare line end inside a later
  // cell cannot disturb this.
  EXPECT_EQ(csv.find("\r\n"), csv.find('\n') - 1) << "RFC 4180 lines end in CRLF";

  const std::string tsv = table_of(TableForm::kTsv);
  EXPECT_EQ(testing::read_back(tsv, "excel-tab"),
            "word\\x1fcount\\x1fg2\\x1ftext\n"
            "LORD\\x1f40\\x1f51.234\\x1fkjv, 1611\n"
            "CAF\\xe9\\x1f3\\x1f-0.5\\x1fsay \"hi\" there\n"
            "END\\x1f1234567\\x1f\\x1ftwo lines \n")
      << "a tab or line end inside a cell is a blank, so that every line is one row";
}

TEST(TableWriter, OnlyOneFormIsAsked) {
  struct Case {
    bool json, tsv, csv;
    bool fine;
    TableForm form;
  };
  // Where `fine` is false, the form listed is not compared.
  const Case cases[] = {
      {false, false, false, true, TableForm::kPlain}, {true, false, false, true, TableForm::kJson},
      {false, true, false, true, TableForm::kTsv},    {false, false, true, true, TableForm::kCsv},
      {true, false, true, false, TableForm::kPlain},  {false, true, true, false, TableForm::kPlain},
  };
  for (const Case& c : cases) {
    TableForm form = TableForm::kPlain;
    std::string error;
    EXPECT_EQ(table_form_of(c.json, c.tsv, c.csv, form, error), c.fine);
    if (c.fine) {
      EXPECT_EQ(form, c.form);
    } else {
      EXPECT_EQ(error, "--json, --tsv and --csv do not go together");
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
