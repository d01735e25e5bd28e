/*
 * Pins down how fixed-width fields, index records and text lines are read, including from damaged
 * or cut files. The first tests call the field helpers on plain strings. The others write a small
 * base into a temporary directory, often spoiling its bytes first, and read it through one
 * TextBase. Records and text lines are addressed from 1, except in a run, where a seek sets the
 * place and later reads go on from it.
 */
#include "textbase/records.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_file.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;
using namespace quaridex::testing;

// Leading blanks are skipped, one sign may follow, and digits count up to the first other
// character. So "1 2" gives 1, while "- 5" gives 0 because no digit stands directly after the
// sign. A field without digits is 0, not an error.
TEST(DecimalReadTest, ReadsFixedWidthFields) {
  struct Case {
    std::string_view field;
    int value;
  } cases[] = {
      {"00012", 12},
      {"   12", 12},
      {"12   ", 12},
      {" \t 12", 12},
      {"     ", 0},
      {"", 0},
      {"-7", -7},
      {"+7", 7},
      {"1 2", 1},
      {"12ab", 12},
      {"ab12", 0},
      {"- 5", 0},
      {"99999", 99999},
      {"32768", 32768},             // held in 32 bits, not 16
      {"99999999999999", INT_MAX},  // a run longer than any field stays at the bound
  };
  for (const Case& c : cases) EXPECT_EQ(read_decimal(c.field), c.value) << "'" << c.field << "'";
}

// Columns count from 1: column 4 with length 5 takes D to H. The length is an upper bound, since a
// terminator or LF ends the copy earlier.
TEST(CopyFieldTest, CopiesFromAColumnAndStopsAtTheEnd) {
  struct Case {
    const char* source;
    int column;
    int length;
    const char* copied;
  } cases[] = {
      {"ABCDEFGH", 1, 3, "ABC"},  {"ABCDEFGH", 4, 5, "DEFGH"},
      {"ABCDEFGH", 6, 10, "FGH"},  // reaches past the terminator
      {"ABC\nDEF", 2, 5, "BC"},    // stops before an LF
      {"ABC", 4, 5, ""},           // starts on the terminator
      {"ABC", 20, 5, ""},          // starts behind the terminator: nothing past it is read
      {"ABCDEFGH", 3, 0, ""},
  };
  for (const Case& c : cases) {
    char destination[16];
    // With the '#' fill, a copy that left out its terminator would run on into the marks and fail
    // the comparison.
    std::memset(destination, '#', sizeof destination);
    copy_field(destination, c.source, c.column, c.length);
    EXPECT_STREQ(destination, c.copied) << c.source << " @" << c.column << " x" << c.length;
  }
}

TEST(CopyFieldTest, NeverLooksBehindTheTerminatorOfAShortSource) {
  // The bytes behind the terminator are marked; a field that starts there must stay empty.
  char source[75];
  std::memset(source, 'X', sizeof source);
  // Six bytes are the five letters and their terminator; every byte after them stays 'X'. Columns
  // 46 to 73 lie wholly in that marked area, yet inside the array.
  std::memcpy(source, "SHORT", 6);
  char destination[29];
  copy_field(destination, source, 46, 28);
  EXPECT_STREQ(destination, "");
}

// Blanks go from the middle of the text as well as from its ends. The literals with \xA0 are split
// because a hex escape would otherwise take the following B as another digit.
TEST(StripBlanksTest, RemovesTheBlankClassAnywhere) {
  struct Case {
    const char* source;
    const char* stripped;
  } cases[] = {
      {"   17", "17"},
      {" 1 7 ", "17"},
      {"\t1\n2\v3\f4\r5", "12345"},
      {"", ""},
      {"     ", ""},
      {"A\xA0"
       "B",
       "A\xA0"
       "B"},  // 160 is no blank
  };
  for (const Case& c : cases) {
    char copy[32];
    std::strcpy(copy, c.source);
    // Source and destination may be the same buffer, so the result must be right even while the
    // text being read is overwritten.
    strip_blanks(copy, copy);
    EXPECT_STREQ(copy, c.stripped) << "in place: " << c.source;
    char other[32];
    strip_blanks(other, c.source);
    EXPECT_STREQ(other, c.stripped) << "copy: " << c.source;
  }
}

class RecordsTest : public QuaridexTest {
 protected:
  // The word list always holds just X, even over an empty index, because these tests go to records
  // and lines by number. A failed ASSERT_TRUE leaves only this helper, not the calling test.
  void install(const std::string& text, const std::string& index) {
    ASSERT_TRUE(install_base(base_, dir_, BaseFiles{text, word_entry("X", 1), index}));
  }
  // Declared before base_, so it is destroyed after it and outlives the base that was installed in
  // it.
  ScopedTempDir dir_;
  TextBase base_;
};

TEST_F(RecordsTest, ReadsTheFieldsOfAnOccurrence) {
  // Records 3 and 4 are spelled out by hand, 15 characters each, to bring in leading zeros and
  // digits followed by blanks.
  install(text_file({"one"}), index_file({{17, 3, 2}, {12345, 99, 0}}) + "   00007 4   09" + "     42 5 0    ");
  struct Case {
    int record;
    int line, word, next;
  } cases[] = {{1, 17, 3, 2}, {2, 12345, 99, 0}, {3, 7, 4, 9}, {4, 42, 5, 0}};
  for (const Case& c : cases) {
    char buffer[16];
    ASSERT_EQ(read_occurrence(base_, c.record, buffer), kOccurrenceBytes) << "record " << c.record;
    EXPECT_EQ(occurrence_line(buffer), c.line) << "record " << c.record;
    EXPECT_EQ(occurrence_word(buffer), c.word) << "record " << c.record;
    EXPECT_EQ(occurrence_next(buffer), c.next) << "record " << c.record;
  }
  EXPECT_EQ(index_record_count(base_), 4);
}

// The damage overwrites bytes in place, so record 3 still starts at byte 30. Of the 45 bytes 41
// remain: two whole records and 11 bytes over. In record 2 the CR LF pair arrives as one
// character, hence 14. Numbers below 1 or past the end deliver 0.
TEST_F(RecordsTest, ARecordThatCannotBeReadInFullSaysSo) {
  const std::string index = index_file({{1, 1, 2}, {2, 1, 3}, {3, 1, 0}});
  // A CR LF inside record 2 makes its read deliver 14 bytes; record 3 lost its last 4.
  install(text_file({"one"}), truncate_by(put_at(index, 15 + 5, "\r\n"), 4));
  struct Case {
    int record;
    int delivered;
  } cases[] = {{1, 15}, {2, 14}, {3, 11}, {4, 0}, {99999, 0}, {0, 0}, {-3, 0}};
  for (const Case& c : cases) {
    char buffer[16];
    // The length check then proves that the terminator follows the delivered bytes directly, even
    // when there are none.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(read_occurrence(base_, c.record, buffer), c.delivered) << "record " << c.record;
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(c.delivered))
        << "terminated after the bytes, record " << c.record;
  }
  EXPECT_EQ(index_record_count(base_), 2) << "the tail of 11 bytes is no record";
}

// One byte less than the full size loses the last whole record, so the limit drops by one; any
// larger file stays at kMostRecords. The low 32 bits of 1LL << 32 are all zero, so a size narrowed
// to 32 bits would give no steps at all.
TEST_F(RecordsTest, AChainWalkOfAnIndexLongerThanABaseHoldsTakesItsMostRecords) {
  struct Case {
    long long bytes;
    int steps;
  } cases[] = {
      {kMostIndexFileBytes - 1, kMostRecords - 1},
      {kMostIndexFileBytes, kMostRecords},
      {kMostIndexFileBytes + kOccurrenceBytes, kMostRecords},
      {1LL << 32, kMostRecords},  // a sparse file of 4 GiB
  };
  for (const Case& c : cases) {
    install(text_file({"one"}), "");
    // The file is resized after the install and the base is not opened again, so the limit has to
    // reflect the file's present size.
    ASSERT_EQ(::truncate(dir_.file("BASE.IDX").c_str(), static_cast<off_t>(c.bytes)), 0);
    EXPECT_EQ(chain_step_limit(base_), c.steps) << c.bytes << " bytes";
  }
}

TEST_F(RecordsTest, ReadsTextLinesSlotBySlot) {
  const std::string full_field(kTextFieldBytes, 'F');  // a slot whose text holds no line end
  std::string text = text_slot("FIRST LINE") + std::string(kTextPrefixBytes, ' ') + full_field + text_slot("THIRD") +
                     text_slot("LAST");
  install(drop_final_crlf(text), "");
  struct Case {
    int line;
    std::string delivered;
  } cases[] = {
      {1, text_slot("FIRST LINE").substr(kTextPrefixBytes, kTextCharacters) + "\n"},
      {2, full_field},
      {3, text_slot("THIRD").substr(kTextPrefixBytes, kTextCharacters) + "\n"},
      {4, text_slot("LAST").substr(kTextPrefixBytes, kTextCharacters)},  // its CR LF is missing
      {5, ""},
      {0, text_slot("FIRST LINE").substr(kTextPrefixBytes, kTextCharacters) + "\n"},  // below 1 reads line 1
  };
  for (const Case& c : cases) {
    char buffer[kTextFieldBytes + 1];
    const int count = read_text_line(base_, c.line, buffer);
    EXPECT_EQ(count, static_cast<int>(c.delivered.size())) << "line " << c.line;
    EXPECT_EQ(std::string(buffer), c.delivered) << "line " << c.line;
  }
}

TEST_F(RecordsTest, ACtrlZCutsItsLineAndTheNextLineReadsNormally) {
  const std::string text = text_file({"BEFORE CUT AFTER", "NEXT"});
  install(put_ctrl_z_at(text, kTextPrefixBytes + 7), "");
  char buffer[kTextFieldBytes + 1];
  EXPECT_EQ(read_text_line(base_, 1, buffer), 7);
  EXPECT_STREQ(buffer, "BEFORE ");
  EXPECT_EQ(read_text_line(base_, 2, buffer), kTextCharacters + 1);
  EXPECT_EQ(std::string(buffer).substr(0, 4), "NEXT");
}

// Each read has to leave the position at the following line, past that slot's prefix. The full
// field tests this hardest, as no line end marks where it stops.
TEST_F(RecordsTest, ARunOfLinesReadsOnFromLineToLine) {
  const std::string full_field(kTextFieldBytes, 'F');
  install(drop_final_crlf(text_slot("ONE") + std::string(kTextPrefixBytes, ' ') + full_field + text_slot("THREE") +
                          text_slot("FOUR")),
          "");
  const auto shown = [](const char* text) { return text_slot(text).substr(kTextPrefixBytes, kTextCharacters); };
  struct Case {
    int first;
    std::vector<std::string> delivered;  // line by line, up to the first read that delivers nothing
  } cases[] = {
      {1, {shown("ONE") + "\n", full_field, shown("THREE") + "\n", shown("FOUR"), ""}},
      {3, {shown("THREE") + "\n", shown("FOUR"), ""}},
      {0, {shown("ONE") + "\n", full_field}},  // below 1 starts at line 1
      {7, {""}},
  };
  for (const Case& c : cases) {
    // Only this call chooses the line; the reads below take no line number and depend on the
    // position left in base_.
    seek_text_line(base_, c.first);
    for (std::size_t k = 0; k < c.delivered.size(); ++k) {
      char buffer[kTextFieldBytes + 1];
      std::memset(buffer, '#', sizeof buffer);
      EXPECT_EQ(read_next_text_line(base_, buffer), static_cast<int>(c.delivered[k].size()))
          << c.first << ", read " << k;
      EXPECT_EQ(std::string(buffer), c.delivered[k]) << c.first << ", read " << k;
    }
  }
}

TEST_F(RecordsTest, EachRecordOrLineIsOneRead) {
  install(text_file({"A", "B"}), index_file({{1, 1, 0}}));
  char record[16];
  char line[kTextFieldBytes + 1];
  // The counter is not tied to this base, so only differences from this value mean anything.
  const std::int64_t before = text_mode_read_calls();
  read_occurrence(base_, 1, record);
  read_text_line(base_, 2, line);
  read_text_line(base_, 9, line);
  EXPECT_EQ(text_mode_read_calls() - before, 3);
  seek_text_line(base_, 1);
  read_next_text_line(base_, line);
  read_next_text_line(base_, line);
  // The seek itself costs no read: three before it and two lines after it make 5.
  EXPECT_EQ(text_mode_read_calls() - before, 5) << "a run reads each line once";
}

}  // namespace
}  // namespace quaridex::textbase
