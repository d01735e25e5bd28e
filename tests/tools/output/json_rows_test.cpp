#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "tools/output/rows.hpp"

namespace quaridex::tools {
namespace {

// A program's row: the 11 columns of number and line, then the excerpt in 28.
std::string laid_row(std::string_view excerpt) {
  std::string row = "    1     1" + std::string(excerpt);
  row.resize(39, ' ');
  return row;
}

// Rows of one run appended one after another with the names kept between them: each row
// names its own volume and source file, however the rows before it named theirs.
TEST(JsonRows, EachRowNamesItsOwnVolumeAndSourceWhereTheRowsBeforeKeptTheirs) {
  Volume first;
  first.label = "V1";
  Volume of_a_text;
  of_a_text.label = "V2";
  of_a_text.text = "GPL-3";
  of_a_text.text_line = 10;
  Volume lone;
  struct Case {
    const Volume* volume;
    const char* source_file;  // none where null
    const char* json;
  };
  const Case cases[] = {
      {&first, "a.txt",
       R"({"id":7,"volume":"V1","line":3,"set_line":40,"excerpt":"the \"word\"","text":"line text",)"
       R"("source_file":"a.txt","source_line":4,"source_column":2,"source_text":"own line"})"},
      {&first, "b\"c.txt",
       R"({"id":7,"volume":"V1","line":3,"set_line":40,"excerpt":"the \"word\"","text":"line text",)"
       R"("source_file":"b\"c.txt","source_line":4,"source_column":2,"source_text":"own line"})"},
      {&of_a_text, "\xff.txt",
       R"({"id":7,"volume":"V2","line":3,"set_line":40,"text_name":"GPL-3","text_line":12,)"
       R"("excerpt":"the \"word\"","text":"line text",)"
       "\"source_file\":\"\xEF\xBF\xBD.txt\",\"source_line\":4,\"source_column\":2,\"source_text\":\"own line\"}"},
      {&first, nullptr, R"({"id":7,"volume":"V1","line":3,"set_line":40,"excerpt":"the \"word\"","text":"line text"})"},
      {&first, "a.txt",
       R"({"id":7,"volume":"V1","line":3,"set_line":40,"excerpt":"the \"word\"","text":"line text",)"
       R"("source_file":"a.txt","source_line":4,"source_column":2,"source_text":"own line"})"},
      {&lone, "a.txt",
       R"({"id":7,"line":3,"excerpt":"the \"word\"","text":"line text",)"
       R"("source_file":"a.txt","source_line":4,"source_column":2,"source_text":"own line"})"},
  };
  const std::string laid = laid_row("the \"word\"");
  QueryRow row;
  row.id = 7;
  row.line = 3;
  row.set_line = 40;
  row.row = laid;
  JsonRowNames names;
  std::string out;
  std::string expected;
  for (const Case& c : cases) {
    RowSource source;
    if (c.source_file != nullptr) source.file = c.source_file;
    source.place = {4, 2};
    const RowSource* given = c.source_file != nullptr ? &source : nullptr;
    const std::optional<std::string_view> own =
        given != nullptr ? std::optional<std::string_view>("own line") : std::nullopt;
    // Appended after the rows before, which stay as they were.
    const std::size_t before = out.size();
    append_json_row(out, names, row, c.volume, "line text", given, own);
    EXPECT_EQ(out.substr(before), c.json) << (c.source_file != nullptr ? c.source_file : "no source");
    // The same row alone, with nothing kept from rows before it.
    EXPECT_EQ(json_row(row, c.volume, "line text", given, own), c.json);
    expected += c.json;
  }
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace quaridex::tools
