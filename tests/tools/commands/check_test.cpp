/*
 * Tests the checker of a base at two levels. The first tests build a small sound base in memory,
 * overwrite chosen fields and compare the faults that check_base_image returns, in their order.
 * The others run the check command on built files and compare its exit status and text: 0 for a
 * sound base, 1 for faults, 2 when the base cannot be opened or the arguments are wrong. The
 * expected faults depend on the records and entries that kSource produces, so a change to that
 * text changes nearly every case.
 */
#include "tools/commands/check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/base/source_map.hpp"
#include "tools/commands/build.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

// Records in text order: 1 LIFE (1,1), 2 AND (1,2), 3 FAMILY (1,3), 4 HEALTH (2,1), 5 OF (2,2),
// 6 LIFE (2,3), 7 FAMILY (3,1), 8 LIFE (3,2). Entries: 1 AND, 2 FAMILY, 3 HEALTH, 4 LIFE, 5 OF.
constexpr const char* kSource = "life and family\nhealth of life\nfamily life\n";

// The files of a base held by the test, to be damaged, and the image over them that check
// reads.
struct HeldBase {
  // Sound, these hold 3 * 78 = 234 bytes of text, 5 * 23 = 115 of list and 8 * 15 = 120 of index.
  // The lengths in the expected faults follow from these: a text cut by 10 bytes is 224, which is
  // 2 * 78 + 68.
  std::string text, list, index;
  // Made from the strings as they are at the call, so the damage has to come first. The name B
  // matters, as faults carry file names derived from it.
  BaseImage image() const { return {names_of_base("B"), text, list, index, {}}; }
};

HeldBase sound_base() {
  BaseFiles files;
  std::string error;
  // A fatal assertion needs a function that returns void, so a failed build is recorded here and
  // the test goes on with whatever files there are.
  EXPECT_TRUE(make_base_files(split_into_lines(kSource), {}, "source", files, error)) << error;
  return {files.text, files.list, files.index};
}

// Helpers named for the damage they do.
void truncate_by(std::string& file, std::size_t bytes) { file.resize(file.size() - bytes); }
// Leaves 232 bytes of text, which is not a multiple of 78 and yet is no fault.
void drop_final_crlf(std::string& text) { truncate_by(text, 2); }
// Replaces as many bytes as it is given, so a value that fits before the end leaves the file's
// length and its other fields alone. A value shorter than its field leaves the rest of the field
// standing: "and" over "AND" keeps the 11 blanks after it.
void put_at(std::string& file, std::size_t offset, const std::string& bytes) {
  file.replace(offset, bytes.size(), bytes);
}
// Records are numbered from 1 and take 15 bytes: the line number is 5 bytes at offset 3, the word
// number 2 at offset 8 and the next record 5 at offset 10. Record 6 thus has its next record at 5
// * 15 + 10 = 85. Values must come padded to the full width.
void set_next(HeldBase& b, int record, const std::string& next5) { put_at(b.index, (record - 1) * 15 + 10, next5); }
void set_line(HeldBase& b, int record, const std::string& line5) { put_at(b.index, (record - 1) * 15 + 3, line5); }
void set_word_number(HeldBase& b, int record, const std::string& word2) {
  put_at(b.index, (record - 1) * 15 + 8, word2);
}
// Entries are numbered from 1 and take 23 bytes: the word is 14 bytes at offset 0 and the chain
// head 5 at offset 18.
void set_head(HeldBase& b, int entry, const std::string& head5) { put_at(b.list, (entry - 1) * 23 + 18, head5); }
void set_word(HeldBase& b, int entry, const std::string& word14) { put_at(b.list, (entry - 1) * 23, word14); }

// A fault as "EXT|place|fault", the file shown by its extension.
std::vector<std::string> faults_of(const HeldBase& held) {
  std::vector<std::string> shown;
  // The last three characters of the file name are its extension, so B.IDX becomes IDX. A fault of
  // a whole file has an empty place and shows as "TXT||...".
  for (const Fault& f : check_base_image(held.image()))
    shown.push_back(f.file.substr(f.file.size() - 3) + "|" + f.place + "|" + f.fault);
  return shown;
}

// Each case lists all the faults its damage causes, so a missing fault, an extra one or a change
// in their order fails it.
TEST(BaseCheck, FindsEveryKindOfFault) {
  struct Case {
    const char* name;
    std::function<void(HeldBase&)> damage;
    std::vector<std::string> faults;
  };
  const std::vector<Case> cases = {
      {"a sound base", [](HeldBase&) {}, {}},
      {"a missing final CR LF is allowed", [](HeldBase& b) { drop_final_crlf(b.text); }, {}},
      {"a text that is not whole slots",
       [](HeldBase& b) { truncate_by(b.text, 10); },
       {"TXT||length 224 is not a whole number of 78-byte lines (2 lines and 68 bytes)"}},
      {"a slot without its CR LF",
       [](HeldBase& b) { put_at(b.text, 76, "  "); },
       {"TXT|line 1|does not end with CR LF"}},
      {"a list that is not whole entries",
       [](HeldBase& b) { b.list += "XY"; },
       {"LST||length 117 is not a whole number of 23-byte entries (5 entries and 2 bytes)"}},
      {"an index cut inside its last record",
       [](HeldBase& b) { truncate_by(b.index, 4); },
       {"IDX||length 116 is not a whole number of 15-byte records (7 records and 11 bytes)",
        "IDX|record 6|next record 8 is past the last record (7)"}},
      {"words out of order",
       [](HeldBase& b) {
         // The heads are swapped along with the words, so each chain still belongs to its word and
         // the order is all that is wrong. Moving the words alone would add faults for records
         // that name another word.
         set_word(b, 2, "HEALTH        "), set_word(b, 3, "FAMILY        "), set_head(b, 2, "    4"),
             set_head(b, 3, "    3");
       },
       {"LST|entry 3|FAMILY is out of order: it sorts before HEALTH of entry 2"}},
      {"a word listed twice",
       [](HeldBase& b) { set_word(b, 3, "FAMILY        "); },
       {"LST|entry 3|FAMILY is listed twice (entries 2 and 3)", "IDX|record 4|word 1 of line 2 is HEALTH, not FAMILY"}},
      {"a word field in small letters",
       [](HeldBase& b) { set_word(b, 1, "and"); },
       {"LST|entry 1|word field \"and           \" is not capital letters padded with blanks",
        "IDX|record 2|word 2 of line 1 is AND, not and",
        "LST|entry 2|FAMILY is out of order: it sorts before and of entry 1"}},
      {"a chain head past the last record",
       [](HeldBase& b) { set_head(b, 4, "  900"); },
       {"LST|entry 4|LIFE: chain head 900 is past the last record (8)", "IDX|record 1|is in no word's chain",
        "IDX|record 6|is in no word's chain", "IDX|record 8|is in no word's chain"}},
      {"a chain head of 0",
       [](HeldBase& b) { set_head(b, 5, "    0"); },
       {"LST|entry 5|OF: chain head 0 names no record", "IDX|record 5|is in no word's chain"}},
      {"a next record past the last record",
       [](HeldBase& b) { set_next(b, 6, "   90"); },
       {"IDX|record 6|next record 90 is past the last record (8)", "IDX|record 8|is in no word's chain"}},
      {"a chain that loops",
       [](HeldBase& b) { set_next(b, 8, "    1"); },
       {"IDX|record 8|next record 1 loops back into the chain of LIFE"}},
      {"a chain that goes back in line order",
       [](HeldBase& b) { set_next(b, 1, "    8"), set_next(b, 8, "    6"), set_next(b, 6, "    0"); },
       {"IDX|record 8|next record 6 goes back from line 3 to line 2"}},
      {"a record in two chains",
       [](HeldBase& b) { set_head(b, 5, "    6"); },
       {"IDX|record 6|is in the chains of both LIFE (entry 4) and OF (entry 5)", "IDX|record 5|is in no word's chain"}},
      {"a line number that names another word",
       [](HeldBase& b) { set_line(b, 5, "    3"); },
       {"IDX|record 5|word 2 of line 3 is LIFE, not OF"}},
      {"a word number beyond the line",
       [](HeldBase& b) { set_word_number(b, 4, " 9"); },
       {"IDX|record 4|word 9 of line 2: the line has 3 words (HEALTH expected)"}},
      {"a line number past the text",
       [](HeldBase& b) { set_line(b, 2, "  700"); },
       {"IDX|record 2|line 700 is past the last line (3)"}},
      {"a line number of 0", [](HeldBase& b) { set_line(b, 2, "00000"); }, {"IDX|record 2|line 0 names no line"}},
      {"a field that is no number",
       [](HeldBase& b) { set_next(b, 1, "ab c "); },
       {"IDX|record 1|next record field \"ab c \" is not a number", "IDX|record 6|is in no word's chain",
        "IDX|record 8|is in no word's chain"}},
      {"a Ctrl-Z in an entry",
       [](HeldBase& b) { put_at(b.list, 4 * 23 + 15, "\x1a"); },
       {"LST|entry 5|holds a CR, LF or Ctrl-Z byte"}},
      {"an LF in a record",
       [](HeldBase& b) { put_at(b.index, 2 * 15, "\n"); },
       {"IDX|record 3|holds a CR, LF or Ctrl-Z byte"}},
      {"bytes of the base are quoted escaped, never as they are",
       [](HeldBase& b) { set_word(b, 1, "A\x1b]0;X\x07\\ND    "), set_next(b, 1, "\x1b[2J "); },
       {"IDX|record 1|next record field \"\\x1B[2J \" is not a number",
        "LST|entry 1|word field \"A\\x1B]0;X\\x07\\\\ND    \" is not capital letters padded with blanks",
        "IDX|record 2|word 2 of line 1 is AND, not A\\x1B]0;X\\x07\\\\ND", "IDX|record 6|is in no word's chain",
        "IDX|record 8|is in no word's chain"}},
      {"zero-padded numbers are sound", [](HeldBase& b) { set_next(b, 1, "00006"), set_line(b, 1, "00001"); }, {}},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, because the damage is done in place and would carry over.
    HeldBase held = sound_base();
    c.damage(held);
    EXPECT_EQ(faults_of(held), c.faults) << c.name;
  }
}

// A walk that merely followed the next records would go round this ring without end, so the test's
// return is itself part of what it shows.
TEST(BaseCheck, GarbageNeverHangsOrReadsPastTheFiles) {
  // Every record naming the next one around in a ring, in a base of nonsense bytes.
  HeldBase held = sound_base();
  // Record 8 names 8 % 8 + 1 = 1, which closes the ring. One digit after four blanks fills the
  // 5-byte field, which holds as long as there are fewer than 10 records.
  for (int r = 1; r <= 8; ++r) set_next(held, r, "    " + std::to_string(r % 8 + 1));
  // Three whole entries of 23 bytes, so the list's length stays valid and the nonsense is met as
  // entries.
  held.list += std::string(23 * 3, '\xff');
  const std::vector<std::string> faults = faults_of(held);
  EXPECT_FALSE(faults.empty());
  // AND starts at record 2 and runs through 8 to 1, whose next record is 2 again: the loop is
  // reported at the record that closes it.
  EXPECT_NE(std::find(faults.begin(), faults.end(), "IDX|record 1|next record 2 loops back into the chain of AND"),
            faults.end());
}

TEST(BaseCheckCommand, ExitStatusAndMessages) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("B");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("s.txt", kSource), name}, out, err), 0) << err.str();

  // Fresh streams for each run, since a string stream keeps what was written to it before.
  std::ostringstream sound_out, sound_err;
  EXPECT_EQ(run_check_command({name}, sound_out, sound_err), 0);
  EXPECT_EQ(sound_out.str(), name + ": sound: 3 lines, 5 words, 8 occurrences\n");
  EXPECT_EQ(sound_err.str(), "");

  // One of each is said in the singular.
  const std::string one = dir.file("ONE");
  ASSERT_EQ(run_build_command({dir.write("one.txt", "Alone\n"), one}, out, err), 0) << err.str();
  std::ostringstream one_out, one_err;
  EXPECT_EQ(run_check_command({one}, one_out, one_err), 0);
  EXPECT_EQ(one_out.str(), one + ": sound: 1 line, 1 word, 1 occurrence\n");

  std::string index = testing::read_file(name + ".IDX");
  // Record 6 is the middle of LIFE's chain, so this one change gives two faults: the bad link and
  // record 8, no longer reached.
  index.replace(5 * 15 + 10, 5, " 9000");
  dir.write("B.IDX", index);
  std::ostringstream faulty_out, faulty_err;
  EXPECT_EQ(run_check_command({name}, faulty_out, faulty_err), 1);
  EXPECT_EQ(faulty_out.str(),
            "quaridex-base: " + name + ".IDX: record 6: next record 9000 is past the last record (8)\n" +
                "quaridex-base: " + name + ".IDX: record 8: is in no word's chain\n" + name + ": 2 faults\n");

  // The index is still damaged here, but a file that cannot be opened gives status 2 and its
  // message on the error stream instead of a list of faults.
  std::filesystem::remove(name + ".LST");
  std::ostringstream missing_out, missing_err;
  EXPECT_EQ(run_check_command({name}, missing_out, missing_err), 2);
  EXPECT_EQ(missing_err.str(), "quaridex-base: " + name + ".LST: cannot open: No such file or directory\n");

  std::ostringstream usage_out, usage_err;
  EXPECT_EQ(run_check_command({}, usage_out, usage_err), 2);
  EXPECT_EQ(usage_err.str(), "quaridex-base: check: needs NAME\nusage: quaridex-base check NAME\n");
}

// Works on one sound base and varies just the map beside it, so each fault counted comes from the
// map.
TEST(BaseCheckCommand, TheMapOfSourcePlacesIsCheckedWhenTheBaseKeepsOne) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("B");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("s.txt", kSource), name}, out, err), 0) << err.str();
  const std::string map = testing::read_file(name + ".sources");
  // The part before LINES is kept as a valid header from which the cases make their maps. Its 43
  // is the source's size in bytes: 16 + 15 + 12.
  const std::string head = map.substr(0, map.find("LINES "));
  EXPECT_EQ(head, "quaridex-base sources\nFILE " + dir.file("s.txt") + "\nENCODING UTF-8\nLETTERS folded\nSOURCE 43 " +
                      source_hash(kSource) + "\n");
  // One row is enough for three lines: lines without a row of their own follow one source line
  // after another.
  EXPECT_EQ(map, head + "LINES 3\n1 1 1\n");
  struct Case {
    std::string map;
    std::string report;  // what check says of it, before the count
  };
  const std::vector<Case> cases = {
      {head + "LINES 2\n1 1 1\n", "quaridex-base: " + name + ".sources: maps 2 lines, but B.TXT has 3\n"},
      {head + "LINES 4\n1 1 1\n", "quaridex-base: " + name + ".sources: maps 4 lines, but B.TXT has 3\n"},
      // A hash in neither form is named.
      {std::string(head).replace(head.find("sha256:"), 7, "sha512:") + "LINES 3\n1 1 1\n",
       "quaridex-base: " + name + ".sources: line 5: SOURCE hash '" + "sha512:" + source_hash(kSource).substr(7) +
           "' is neither sha256: and 64 hex digits nor an older map's 16 hex digits\n"},
      {std::string(head).replace(head.find("sha256:"), 71, "04bbe8b0247224") + "LINES 3\n1 1 1\n",
       "quaridex-base: " + name +
           ".sources: line 5: SOURCE hash '04bbe8b0247224' is neither sha256: and 64 hex digits nor an older map's 16 "
           "hex digits\n"},
      {head + "LINES 3\n1 1 1\n2 1 1\n",
       "quaridex-base: " + name + ".sources: line 8: base line 2 does not start after the line before it\n"},
      {"my notes\n", "quaridex-base: " + name + ".sources: line 1: not a map of a base's lines to its source\n"},
      // A crafted map's fields: an ENCODING of terminal controls, places past the source's end.
      {std::string(head).replace(head.find("UTF-8"), 5, "\x1B]0;PWNED\x07\x1B[2J") + "LINES 3\n1 1 1\n",
       "quaridex-base: " + name +
           ".sources: line 3: ENCODING '\\x1B]0;PWNED\\x07\\x1B[2J' is not the name of an encoding\n"},
      {head + "LINES 3\n1 9223372036854775807 1\n",
       "quaridex-base: " + name +
           ".sources: line 7: SOURCE-LINE 9223372036854775807 is past the end of the source (43 bytes)\n"},
      {head + "LINES 3\n1 1 1\n2 1 99999999999999999999\n",
       "quaridex-base: " + name +
           ".sources: line 8: COLUMN 99999999999999999999 is past the end of the source (43 bytes)\n"},
      {head + "LINES 3\n1 43 1\n", "quaridex-base: " + name +
                                       ".sources: line 6: LINES 3 has base line 3 start at source line 45, past the "
                                       "end of the source (43 bytes)\n"},
      {head + "LINES 123456789\n1 1 1\n",
       "quaridex-base: " + name + ".sources: line 6: LINES 123456789 is more lines than a base holds (99,999)\n"},
  };
  for (const Case& c : cases) {
    dir.write("B.sources", c.map);
    std::ostringstream faulty_out, faulty_err;
    EXPECT_EQ(run_check_command({name}, faulty_out, faulty_err), 1) << c.map;
    EXPECT_EQ(faulty_out.str(), c.report + name + ": 1 fault\n") << c.map;
  }
  // A map written before maps carried a SHA-256 has the old hash, and is as sound.
  std::ostringstream new_out, new_err;
  // Puts the sound map back after the last faulty one; its report is what the map with the old
  // hash is compared with.
  dir.write("B.sources", map);
  EXPECT_EQ(run_check_command({name}, new_out, new_err), 0) << new_err.str();
  dir.write("B.sources", std::string(map).replace(map.find("sha256:"), 71, source_hash(kSource, SourceHashForm::kOld)));
  std::ostringstream old_out, old_err;
  EXPECT_EQ(run_check_command({name}, old_out, old_err), 0) << old_err.str();
  EXPECT_EQ(old_out.str(), new_out.str());
  // A map that is a link is not read, and counts as a fault.
  std::filesystem::remove(name + ".sources");
  // The old map has to be removed first, as a link cannot be created over an existing name. The
  // link's target exists, so the fault is about the link and not about a missing file.
  std::filesystem::create_symlink(dir.file("s.txt"), name + ".sources");
  std::ostringstream link_out, link_err;
  EXPECT_EQ(run_check_command({name}, link_out, link_err), 1);
  EXPECT_EQ(link_out.str(), "quaridex-base: " + name +
                                ".sources: a symbolic link, not a map of the base's lines to its source: not acted "
                                "on\n" +
                                name + ": 1 fault\n");
  // Without one, the base is sound as it always was.
  std::filesystem::remove(name + ".sources");
  std::ostringstream sound_out, sound_err;
  EXPECT_EQ(run_check_command({name}, sound_out, sound_err), 0);
}

}  // namespace
}  // namespace quaridex::tools
