// find over a set of volumes: the rows cut from each volume's mapped bytes where it is plain
// for the query, against the page builder's rows volume after volume and against each
// volume queried alone with its numbering carried on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {
namespace {

using testing::lines_of;
using testing::ScannedText;
using testing::ScopedTempDir;

struct Listed {
  int status = 0;
  std::string out;
  std::string err;
  std::vector<VolumeReport> direct;  // one a volume, how its rows were made
};

// The query's words parsed as find takes them.
ParsedQuery parsed(const std::string& query) {
  ParsedQuery q;
  std::string error;
  EXPECT_TRUE(parse_query_argument(query, q, error)) << error;
  return q;
}

Listed list_set(const QueryTarget& target, const std::string& query, bool raw, bool count, BaseReading way,
                int jobs = 1) {
  Listed listed;
  std::ostringstream out, err;
  listed.status = list_set_rows(target, parsed(query), raw, count, way, jobs, out, err, &listed.direct);
  listed.out = out.str();
  listed.err = err.str();
  return listed;
}

Listed list_json(const QueryTarget& target, const std::string& query, BaseReading way) {
  Listed listed;
  std::ostringstream out, err;
  listed.status = list_json_rows(target, parsed(query), way, out, err, &listed.direct);
  listed.out = out.str();
  listed.err = err.str();
  return listed;
}

// The numbers of jobs tried beside one: fewer than the volumes, so that the volumes are made
// in several batches, and more than there are.
constexpr int kJobsTried[] = {2, 3, 16};

// Equal outputs; else where they part, shown by their first differing line (the outputs run
// to megabytes, too long to be shown whole).
::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t line = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = line == std::string::npos || at == 0 ? 0 : line + 1;
  const auto line_at = [from](const std::string& s) { return s.substr(from, s.find('\n', from) - from); };
  return ::testing::AssertionFailure() << "byte " << at << " of " << got.size() << " (expected " << expected.size()
                                       << "): got \"" << line_at(got) << "\", expected \"" << line_at(expected) << "\"";
}

// The set's source: the generated text with a word of its own on its first line and one on
// its last, so that each is absent from every volume but one.
std::string set_source() { return "griffin here\n" + testing::concordance_text(17, 52000) + "unicorn once\n"; }

class SetRows : public testing::QuaridexTest {
 protected:
  static void SetUpTestSuite() {
    set_dir_ = std::make_unique<ScopedTempDir>();
    std::ostringstream out, err;
    const std::string source = set_dir_->write("source.txt", set_source());
    ASSERT_EQ(run_build_command({"--volumes", "-q", source, set_dir_->file("V")}, out, err), 0) << err.str();
  }
  static void TearDownTestSuite() { set_dir_.reset(); }

  // The set in `dir` (the shared one unless given).
  static QueryTarget target_in(const ScopedTempDir& dir) {
    QueryTarget target;
    std::string error;
    EXPECT_TRUE(resolve_query_target(dir.file("V"), target, error)) << error;
    EXPECT_TRUE(target.is_set);
    return target;
  }

  static std::unique_ptr<ScopedTempDir> set_dir_;
};

std::unique_ptr<ScopedTempDir> SetRows::set_dir_;

// Which volumes a query's rows may be cut from: those where every word the page builder
// starts from is listed.
enum class Taken { kAll, kFirst, kLast, kFirstAndLast, kNone };

bool taken_in(Taken taken, std::size_t v, std::size_t volumes) {
  switch (taken) {
    case Taken::kAll: return true;
    case Taken::kFirst: return v == 0;
    case Taken::kLast: return v + 1 == volumes;
    case Taken::kFirstAndLast: return v == 0 || v + 1 == volumes;
    case Taken::kNone: return false;
  }
  return false;
}

struct QueryCase {
  std::string query;
  Taken taken;
  int status;
};

const std::vector<QueryCase>& query_cases() {
  static const std::vector<QueryCase> cases = {
      {"the", Taken::kAll, kExitSuccess},
      {"bread", Taken::kAll, kExitSuccess},
      {"counterrevolutionary", Taken::kAll, kExitSuccess},
      {"zebra & stone", Taken::kAll, kExitSuccess},
      {"lord | the", Taken::kAll, kExitSuccess},
      {"the ! and", Taken::kAll, kExitSuccess},
      {"griffin", Taken::kFirst, kExitSuccess},
      {"unicorn", Taken::kLast, kExitSuccess},
      {"griffin | unicorn", Taken::kFirstAndLast, kExitSuccess},
      {"unicorn | bread", Taken::kAll, kExitSuccess},
      {"griffin & here", Taken::kFirst, kExitSuccess},
      {"once & the", Taken::kLast, kExitSuccess},
      {"unicorn ! once", Taken::kLast, kExitNothing},
      {"the ! griffin", Taken::kAll, kExitSuccess},
      {"griffin ! unicorn", Taken::kFirst, kExitSuccess},
      {"griffin & unicorn", Taken::kNone, kExitNothing},
      {"nothing", Taken::kNone, kExitNothing},
      {"nothing | griffin", Taken::kFirst, kExitSuccess},
      {"the & nothing", Taken::kNone, kExitNothing},
  };
  return cases;
}

TEST_F(SetRows, JsonRowsCutFromTheMappedBytesAreThePageBuildersOverTheSetAndEachVolume) {
  const QueryTarget target = target_in(*set_dir_);
  const std::size_t volumes = target.volumes.size();
  for (const QueryCase& c : query_cases()) {
    const Listed old = list_json(target, c.query, BaseReading::kMappedAsTheProgram);
    const Listed direct = list_json(target, c.query, BaseReading::kMapped);
    EXPECT_EQ(old.status, c.status) << c.query << "\n" << old.err;
    EXPECT_EQ(direct.status, old.status) << c.query;
    EXPECT_TRUE(same_bytes(direct.out, old.out)) << c.query;
    EXPECT_EQ(direct.err, old.err) << c.query;
    // The rows carry their places in the source and their lines through the set.
    if (c.status == kExitSuccess) {
      EXPECT_NE(old.out.find("\"source_line\":"), std::string::npos) << c.query;
      EXPECT_NE(old.out.find("\"set_line\":"), std::string::npos) << c.query;
    }
    ASSERT_EQ(direct.direct.size(), volumes) << c.query;
    for (std::size_t v = 0; v < volumes; ++v) {
      EXPECT_EQ(direct.direct[v].in_place, taken_in(c.taken, v, volumes)) << c.query << ": volume " << v + 1;
    }
    // Each volume alone, as a base.
    for (const Volume& volume : target.volumes) {
      QueryTarget alone;
      alone.volumes.push_back({"", volume.name, 1, {}, 1});
      const Listed old_alone = list_json(alone, c.query, BaseReading::kMappedAsTheProgram);
      const Listed direct_alone = list_json(alone, c.query, BaseReading::kMapped);
      EXPECT_EQ(direct_alone.status, old_alone.status) << c.query << ": " << volume.name;
      EXPECT_TRUE(same_bytes(direct_alone.out, old_alone.out)) << c.query << ": " << volume.name;
      EXPECT_EQ(direct_alone.err, old_alone.err) << c.query << ": " << volume.name;
    }
  }
}

TEST_F(SetRows, EveryOperatorListsWhatTheOldSetPathListsByteForByte) {
  const QueryTarget target = target_in(*set_dir_);
  ASSERT_GE(target.volumes.size(), 3u);
  const std::size_t volumes = target.volumes.size();
  for (const QueryCase& c : query_cases()) {
    for (const bool raw : {false, true}) {
      for (const bool count : {false, true}) {
        const std::string label = c.query + (raw ? " --raw" : "") + (count ? " --count" : "");
        const Listed old = list_set(target, c.query, raw, count, BaseReading::kMappedAsTheProgram);
        const Listed direct = list_set(target, c.query, raw, count, BaseReading::kMapped);
        EXPECT_EQ(old.status, c.status) << label << "\n" << old.err;
        EXPECT_EQ(direct.status, old.status) << label;
        EXPECT_TRUE(same_bytes(direct.out, old.out)) << label;
        EXPECT_EQ(direct.err, old.err) << label;
        // The program's reading walks nothing in place.
        ASSERT_EQ(old.direct.size(), volumes) << label;
        for (const VolumeReport& report : old.direct) EXPECT_FALSE(report.in_place) << label;
        // Every volume is offered; those that list the query's words take it.
        ASSERT_EQ(direct.direct.size(), volumes) << label;
        for (std::size_t v = 0; v < volumes; ++v) {
          EXPECT_EQ(direct.direct[v].in_place, taken_in(c.taken, v, volumes)) << label << ": volume " << v + 1;
        }
        for (const int jobs : kJobsTried) {
          const Listed many = list_set(target, c.query, raw, count, BaseReading::kMapped, jobs);
          const std::string with = label + " --jobs " + std::to_string(jobs);
          EXPECT_EQ(many.status, old.status) << with;
          EXPECT_TRUE(same_bytes(many.out, old.out)) << with;
          EXPECT_EQ(many.err, old.err) << with;
          ASSERT_EQ(many.direct.size(), volumes) << with;
          for (std::size_t v = 0; v < volumes; ++v) {
            EXPECT_EQ(many.direct[v].in_place, direct.direct[v].in_place) << with << ": volume " << v + 1;
            EXPECT_EQ(many.direct[v].rows, direct.direct[v].rows) << with << ": volume " << v + 1;
          }
        }
        if (!raw && !count) {
          // What the command itself prints.
          const testing::CommandOutcome command = testing::run_command(run_find_command, {target.listing, c.query});
          EXPECT_EQ(command.status, old.status) << label;
          EXPECT_TRUE(same_bytes(command.out, old.out)) << label;
          EXPECT_EQ(command.err, old.err) << label;
        }
      }
    }
  }
}

// A row of one base as find prints it, "ID   LINE  EXCERPT", as a set's row: the running
// number through the set in 7 columns, VOLUME:LINE in the label's length and 7 more, then
// the excerpt, trailing blanks removed.
std::string as_set_row(const std::string& row, std::int64_t id, const std::string& label) {
  std::string line = row.substr(5, 6);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  const std::string excerpt = row.size() > 11 ? row.substr(11) : "";
  std::string number = std::to_string(id);
  number.append(number.size() < 7 ? 7 - number.size() : 1, ' ');
  std::string place = label + ":" + std::to_string(std::stoi(line));
  place.append(place.size() < label.size() + 7 ? label.size() + 7 - place.size() : 1, ' ');
  std::string shown = number + place + excerpt;
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

TEST_F(SetRows, AreEachVolumesOwnRowsNumberedOnThroughTheSet) {
  const QueryTarget target = target_in(*set_dir_);
  const ScannedText scan(set_source());
  for (const QueryCase& c : query_cases()) {
    for (const bool raw : {false, true}) {
      const std::string label = c.query + (raw ? " --raw" : "");
      std::string expected;
      std::int64_t rows = 0;
      std::vector<int> source_lines;  // of the rows, through the source
      for (const Volume& volume : target.volumes) {
        std::ostringstream out, err;
        list_plain_rows(volume.name, parsed(c.query), raw, BaseReading::kMappedAsTheProgram, out, err);
        const std::vector<std::string> own = lines_of(out.str());
        for (const std::string& row : own) {
          expected += as_set_row(row, ++rows, volume.label) + '\n';
          source_lines.push_back(static_cast<int>(volume.source_line) + std::stoi(row.substr(5, 6)) - 1);
        }
        // The volume alone, counted as a base.
        QueryTarget alone;
        alone.volumes.push_back({"", volume.name, 1, {}, 1});
        const Listed counted = list_set(alone, c.query, raw, true, BaseReading::kMapped);
        EXPECT_EQ(counted.out, std::to_string(own.size()) + "\n") << label << ": " << volume.name;
      }
      const Listed direct = list_set(target, c.query, raw, false, BaseReading::kMapped);
      EXPECT_TRUE(same_bytes(direct.out, expected)) << label;
      EXPECT_EQ(direct.status, rows > 0 ? kExitSuccess : kExitNothing) << label;
      EXPECT_EQ(list_set(target, c.query, raw, true, BaseReading::kMapped).out, std::to_string(rows) + "\n") << label;
      if (c.query.find_first_of("&|!") == std::string::npos) {
        // One word: a row for each occurrence of the source, in its order.
        std::string word = c.query;
        for (char& ch : word) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
        EXPECT_EQ(source_lines, scan.occurrences(word.substr(0, 14))) << label;
      }
    }
  }
}

void edit_file(const std::string& path, const std::function<void(std::string&)>& edit) {
  std::string bytes = testing::read_file(path);
  edit(bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The chain head of `word` in the word list NAME.LST: its entries are 23 bytes, the word
// blank-padded in the first 18 and the head in the last 5.
int chain_head(const std::string& name, const std::string& word) {
  const std::string list = testing::read_file(name + ".LST");
  std::string key = word;
  key.resize(15, ' ');
  const std::size_t at = list.find(key);
  EXPECT_NE(at, std::string::npos) << word;
  return at == std::string::npos ? 0 : std::stoi(list.substr(at + 18, 5));
}

// Record r's bytes replaced from byte `at` (0-based within its 15).
void put_in_record(const std::string& name, int r, std::size_t at, const std::string& piece) {
  edit_file(name + ".IDX",
            [&](std::string& b) { b.replace(static_cast<std::size_t>(r - 1) * 15 + at, piece.size(), piece); });
}

// The line of record r.
int record_line(const std::string& name, int r) {
  return std::stoi(testing::read_file(name + ".IDX").substr(static_cast<std::size_t>(r - 1) * 15 + 3, 5));
}

// Line n's slot's bytes replaced from byte `at` of the slot (its text starts at 4).
void put_in_line(const std::string& name, int n, std::size_t at, const std::string& piece) {
  edit_file(name + ".TXT",
            [&](std::string& b) { b.replace(static_cast<std::size_t>(n - 1) * 78 + at, piece.size(), piece); });
}

// Each damage is to the second volume (V2), at the first record of THE's chain there or at
// its line, unless it says otherwise. What V2 does with the query THE: rows cut from its
// bytes or left to the page builder, and some excerpts cut by the program's own rule.
enum class V2 { kCut, kCutSomeByTheProgram, kPageBuilder, kNotReached };
struct Damage {
  const char* name;
  std::function<void(const std::string& v2, const std::string& v3, int head)> apply;
  V2 v2;
  bool damaged_chain;  // the old path names V2.IDX's chain as damaged
  int status;
};
const std::vector<Damage>& damage_cases() {
  static const std::vector<Damage> damages = {
      {"sound", [](const std::string&, const std::string&, int) {}, V2::kCut, false, kExitSuccess},
      {"a line number with its zeros",
       [](const std::string& v2, const std::string&, int head) { put_in_record(v2, head, 3, "00001"); }, V2::kCut,
       false, kExitSuccess},
      {"a line number with a blank inside",
       [](const std::string& v2, const std::string&, int head) { put_in_record(v2, head, 3, "  1 2"); },
       V2::kPageBuilder, false, kExitSuccess},
      {"next record of a negative number",
       [](const std::string& v2, const std::string&, int head) { put_in_record(v2, head, 10, "   -5"); },
       V2::kPageBuilder, true, kExitSuccess},
      {"a chain that loops",
       [](const std::string& v2, const std::string&, int head) {
         put_in_record(v2, head, 10, std::string(5 - std::to_string(head).size(), ' ') + std::to_string(head));
       },
       V2::kPageBuilder, true, kExitSuccess},
      {"a word number past the words of the line",
       [](const std::string& v2, const std::string&, int head) { put_in_record(v2, head, 8, "40"); }, V2::kCut, false,
       kExitSuccess},
      {"bytes above 127 and control bytes in a line",
       [](const std::string& v2, const std::string&, int head) {
         put_in_line(v2, record_line(v2, head), 4, "\x82\x01\x7f\xb0 the \x1b]0;\x07");
       },
       V2::kCut, false, kExitSuccess},
      {"a NUL in a line's text",
       [](const std::string& v2, const std::string&, int head) {
         put_in_line(v2, record_line(v2, head), 4 + 1, std::string(1, '\0'));
       },
       V2::kCutSomeByTheProgram, false, kExitSuccess},
      {"the text cut short",
       [](const std::string& v2, const std::string&, int) {
         edit_file(v2 + ".TXT", [](std::string& b) { b.resize(b.size() / 2 + 30); });
       },
       V2::kCutSomeByTheProgram, false, kExitSuccess},
      {"the list with a piece of an entry at its end",
       [](const std::string& v2, const std::string&, int) {
         edit_file(v2 + ".LST", [](std::string& b) { b += "ZZZZZ"; });
       },
       V2::kCut, false, kExitSuccess},
      {"a Ctrl-Z in the word the list's search reads first",
       [](const std::string& v2, const std::string&, int) {
         edit_file(v2 + ".LST", [](std::string& b) {
           const std::size_t middle = (1 + b.size() / 23) / 2;
           b[(middle - 1) * 23 + 1] = '\x1a';
         });
       },
       V2::kPageBuilder, false, kExitSuccess},
      {"a chain head with a letter in it",
       [](const std::string& v2, const std::string&, int) {
         edit_file(v2 + ".LST", [](std::string& b) {
           const std::size_t at = b.find("THE            ");
           b[at + 18] = 'x';
         });
       },
       V2::kPageBuilder, false, kExitSuccess},
      {"the third volume's index missing",
       [](const std::string&, const std::string& v3, int) { std::filesystem::remove(v3 + ".IDX"); }, V2::kCut, false,
       kExitTrouble},
      {"the second volume's text missing",
       [](const std::string& v2, const std::string&, int) { std::filesystem::remove(v2 + ".TXT"); }, V2::kNotReached,
       false, kExitTrouble},
  };
  return damages;
}

// The queries each damaged set is asked, with --raw or not.
const std::vector<std::pair<std::string, bool>>& damage_queries() {
  static const std::vector<std::pair<std::string, bool>> queries = {
      {"the", false},        {"the", true},          {"lord | the", false},
      {"the & lord", false}, {"the ! zebra", false}, {"griffin | the", false},
      {"unicorn", false},
  };
  return queries;
}

// Each damaged copy of the set, with its second volume's name, handed to `check`.
void for_each_damaged_set(const ScopedTempDir& sound,
                          const std::function<void(const Damage&, const QueryTarget&, const std::string& v2)>& check) {
  for (const Damage& damage : damage_cases()) {
    ScopedTempDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(sound.path())) {
      std::filesystem::copy(entry.path(), dir.path() / entry.path().filename());
    }
    QueryTarget target;
    std::string error;
    ASSERT_TRUE(resolve_query_target(dir.file("V"), target, error)) << error;
    ASSERT_GE(target.volumes.size(), 3u);
    const std::string v2 = target.volumes[1].name;
    damage.apply(v2, target.volumes[2].name, chain_head(v2, "THE"));
    check(damage, target, v2);
  }
}

TEST_F(SetRows, DamagedVolumesGiveTheOldSetPathsRowsAndMessages) {
  for_each_damaged_set(*set_dir_, [](const Damage& damage, const QueryTarget& target, const std::string& v2) {
    for (const auto& [query, raw] : damage_queries()) {
      for (const bool count : {false, true}) {
        const std::string label =
            std::string(damage.name) + ": " + query + (raw ? " --raw" : "") + (count ? " --count" : "");
        const Listed old = list_set(target, query, raw, count, BaseReading::kMappedAsTheProgram);
        const Listed direct = list_set(target, query, raw, count, BaseReading::kMapped);
        EXPECT_EQ(direct.status, old.status) << label;
        EXPECT_TRUE(same_bytes(direct.out, old.out)) << label;
        EXPECT_EQ(direct.err, old.err) << label;
        if (query != "the") continue;
        EXPECT_EQ(old.status, damage.status) << label << "\n" << old.err;
        EXPECT_EQ(old.err.find(damaged_chain_message(v2 + ".IDX")) != std::string::npos, damage.damaged_chain)
            << label << "\n"
            << old.err;
        if (damage.v2 == V2::kNotReached) {
          EXPECT_EQ(direct.direct.size(), 1u) << label;
          continue;
        }
        ASSERT_GE(direct.direct.size(), 2u) << label;
        EXPECT_EQ(direct.direct[1].in_place, damage.v2 != V2::kPageBuilder) << label;
        if (!count) {
          EXPECT_EQ(direct.direct[1].rows_cut_by_program > 0, damage.v2 == V2::kCutSomeByTheProgram) << label;
        }
      }
    }
  });
}

// Several jobs against one, which the test above holds to the old path.
TEST_F(SetRows, DamagedVolumesGiveTheSameRowsWithSeveralJobs) {
  for_each_damaged_set(*set_dir_, [](const Damage& damage, const QueryTarget& target, const std::string&) {
    for (const auto& [query, raw] : damage_queries()) {
      for (const bool count : {false, true}) {
        const std::string label =
            std::string(damage.name) + ": " + query + (raw ? " --raw" : "") + (count ? " --count" : "") + " --jobs 3";
        const Listed one = list_set(target, query, raw, count, BaseReading::kMapped);
        const Listed many = list_set(target, query, raw, count, BaseReading::kMapped, 3);
        EXPECT_EQ(many.status, one.status) << label;
        EXPECT_TRUE(same_bytes(many.out, one.out)) << label;
        EXPECT_EQ(many.err, one.err) << label;
        ASSERT_EQ(many.direct.size(), one.direct.size()) << label;
        for (std::size_t v = 0; v < one.direct.size(); ++v) {
          EXPECT_EQ(many.direct[v].in_place, one.direct[v].in_place) << label << ": volume " << v + 1;
          EXPECT_EQ(many.direct[v].rows_cut_by_program, one.direct[v].rows_cut_by_program)
              << label << ": volume " << v + 1;
        }
      }
    }
  });
}

TEST_F(SetRows, DamagedVolumesGiveThePageBuildersJsonRows) {
  for_each_damaged_set(*set_dir_, [](const Damage& damage, const QueryTarget& target, const std::string&) {
    // The damage is to THE's chain or its lines: a word alone and with another.
    for (const std::string query : {"the", "the & lord"}) {
      const std::string label = std::string(damage.name) + ": " + query + " --json";
      const Listed old = list_json(target, query, BaseReading::kMappedAsTheProgram);
      const Listed direct = list_json(target, query, BaseReading::kMapped);
      EXPECT_EQ(direct.status, old.status) << label;
      EXPECT_TRUE(same_bytes(direct.out, old.out)) << label;
      EXPECT_EQ(direct.err, old.err) << label;
    }
  });
}

}  // namespace
}  // namespace quaridex::tools
