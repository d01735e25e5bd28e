#include "tools/query/row_prefix.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace quaridex::tools {
namespace {

// The columns of a set's row before its excerpt: the running number in 7 columns, VOLUME:LINE
// in the label's and 7 more, a blank at least after each.
TEST(RowPrefix, TheRunningNumberAndVolumeLineKeepTheirColumns) {
  struct Case {
    std::int64_t id;
    const char* label;
    std::int64_t line;
    const char* prefix;
  };
  const Case cases[] = {
      {12, "KJV3", 1234, "12     KJV3:1234  "},
      {1, "V1", 7, "1      V1:7     "},
      {999999, "V1", 99999, "999999 V1:99999 "},
      {1234567, "V12", 12345, "1234567 V12:12345 "},
      {12345678901LL, "V", 123456, "12345678901 V:123456 "},
      {3, "", 1, "3      :1     "},
      // Every length of number, across each power of ten.
      {9, "V", 10, "9      V:10    "},
      {10, "V", 99, "10     V:99    "},
      {99, "V", 100, "99     V:100   "},
      {100, "V", 1000, "100    V:1000  "},
      {1000, "V", 10000, "1000   V:10000 "},
      {100000, "V", 100000, "100000 V:100000 "},
      {9999999, "V", 1000000, "9999999 V:1000000 "},
      {10000000, "V", 909090, "10000000 V:909090 "},
      {9223372036854775807LL, "V", 5, "9223372036854775807 V:5     "},
  };
  for (const Case& c : cases) {
    std::string out = "before ";
    append_volume_row_prefix(out, c.id, c.label, c.line);
    EXPECT_EQ(out, std::string("before ") + c.prefix) << c.id << " " << c.label << ":" << c.line;
  }
}

// A running number counted up digit by digit reads as the number it stands for, across
// every carry, and its prefix is the one written from the number.
TEST(RowPrefix, ARunningNumberCountedUpIsTheNumberItStandsFor) {
  const std::int64_t firsts[] = {1, 8, 98, 990, 9995, 99999, 999990, 9999999, 123456789, 999999999999999990LL};
  for (const std::int64_t first : firsts) {
    RunningDigits id(first);
    for (std::int64_t n = first; n < first + 25; ++n) {
      ASSERT_EQ(std::string(id.digits()), std::to_string(n)) << "counted up from " << first;
      std::string from_number;
      append_volume_row_prefix(from_number, n, "V7", n % 100000);
      char laid[2 + kRowPrefixRoom];
      const char* end = put_volume_row_prefix(laid, id, "V7", n % 100000);
      EXPECT_EQ(std::string(static_cast<const char*>(laid), end), from_number) << n;
      id.count_up();
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
