// A set of texts read text by text: every answer per text, and every selection of texts,
// against a scan of each text of its own.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/metadata.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using testing::ScannedText;
using Outcome = testing::CommandOutcome;

// A text under the name the set lists it by, with a scan of its contents made apart from the
// program, from which the tests take their expected numbers.
struct Text {
  std::string name;
  ScannedText scan;
};

// Three texts as a set: alpha.txt in one volume, beta.txt in two (its lines 101 on in the
// second), gamma.txt in one. Built volume by volume, the listing written as a build of texts
// writes it.
class SetOfTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string alpha = testing::concordance_text(1, 300);
    const std::string beta = testing::concordance_text(2, 200);
    const std::string gamma = testing::concordance_text(3, 50);
    texts_ = {{"alpha.txt", ScannedText(alpha)}, {"beta.txt", ScannedText(beta)}, {"gamma.txt", ScannedText(gamma)}};
    std::size_t cut = 0;
    for (int l = 0; l < 100; ++l) cut = beta.find('\n', cut) + 1;
    const std::vector<std::string> volumes = {alpha, beta.substr(0, cut), beta.substr(cut), gamma};
    // Volumes count from 1, so the four builds are named T1 to T4, as the listing below names
    // them.
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      const std::string source = dir_.write("part" + std::to_string(v + 1) + ".txt", volumes[v]);
      ASSERT_EQ(testing::run_command(run_build_command, {"-q", source, name_ + std::to_string(v + 1)}).status, 0);
    }
    // The order and names here must follow the volumes built above. T2 and T3 share the name
    // beta.txt, which makes them one text, and the 101 on T3's line has to agree with the 100
    // lines cut off for T2.
    dir_.write("T.volumes", "T1 1 1 alpha.txt\nT2 1 1 beta.txt\nT3 101 101 beta.txt\nT4 1 1 gamma.txt\n");
  }

  // Puts the set's path in front, so callers pass only the word and the options. A test that needs
  // another base calls run_command itself.
  Outcome find(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), name_);
    return testing::run_command(run_find_command, arguments);
  }

  // Comes before name_, whose initialiser uses it.
  testing::ScopedTempDir dir_;
  std::string name_ = dir_.file("T");
  std::vector<Text> texts_;
};

TEST_F(SetOfTexts, RowsNameTheirTextAndTheLineWithinIt) {
  for (const std::string word : {"ZEBRA", "BREAD"}) {
    const Outcome rows = find({word, "--json"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    // Vectors and not sets or maps, so the order of the rows and the number of rows for one line
    // are compared too.
    std::vector<std::pair<std::string, int>> found, scanned;
    for (const std::string& line : lines_of(rows.out)) {
      const json row = json::parse(line);
      // The last line is the summary. It has no "text_name", which is how it is told from a row.
      if (row.contains("text_name")) found.emplace_back(row["text_name"], row["text_line"]);
    }
    for (const Text& t : texts_) {
      // Texts are taken in the order of the listing, and lines are counted from the start of the
      // text, so beta's hits run on across its two volumes.
      for (const int line : t.scan.occurrences(word)) scanned.emplace_back(t.name, line);
    }
    EXPECT_EQ(found, scanned) << word;
  }
  // The plain rows show TEXT:LINE where a set of volumes shows VOLUME:LINE.
  const Outcome plain = find({"zebra"});
  ASSERT_EQ(plain.status, 0);
  const std::vector<int> in_beta = texts_[1].scan.occurrences("ZEBRA");
  int after_100 = 0;
  for (const int l : in_beta) after_100 = after_100 == 0 && l > 100 ? l : after_100;
  // The check below is only worth something for a line in beta's second volume, so the generated
  // text must have one.
  ASSERT_GT(after_100, 0);
  EXPECT_NE(plain.out.find("beta.txt:" + std::to_string(after_100) + " "), std::string::npos) << plain.out;
}

// A text in which the word does not occur still gets its line, with a count of 0, as the expected
// output is built from all three texts.
TEST_F(SetOfTexts, CountsByTextAreEachTextsOwn) {
  for (const std::string word : {"ZEBRA", "LORD", "COUNTERREVOLUTIONARY"}) {
    const Outcome plain = find({word, "--count", "--by-text"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::string expected = "  count  text\n";
    std::string expected_json;
    std::size_t total = 0;
    for (const Text& t : texts_) {
      // Words are held to 14 characters: "COUNTERREVOLUTIONARY" is looked up as "COUNTERREVOLUT",
      // while ZEBRA and LORD are short enough to stay whole. The scan must be asked for the cut
      // form.
      const std::size_t n = t.scan.occurrences(word.substr(0, 14)).size();  // as the list holds it
      total += n;
      char line[64];
      // Seven places and two spaces line the number up under "  count  " of the header: 12 is
      // written as five spaces, "12" and two spaces.
      std::snprintf(line, sizeof line, "%7zu  ", n);
      expected += line + t.name + "\n";
      // Written out by hand, not through the JSON library, so that the spacing and the order of
      // the keys are compared as text.
      expected_json += "{\"text\":\"" + t.name + "\",\"count\":" + std::to_string(n) + "}\n";
    }
    EXPECT_EQ(plain.out, expected) << word;
    const Outcome as_json = find({word, "--count", "--by-text", "--json"});
    // The counts as they were, then the summary with how they were made.
    const std::string summary = "{\"texts\":3,\"total\":" + std::to_string(total) + ",\"made\":{";
    // Only the beginning is compared, up to the opening brace of "made"; the fields inside it are
    // looked up by name below.
    EXPECT_EQ(as_json.out.substr(0, expected_json.size() + summary.size()), expected_json + summary) << word;
    const json made = json::parse(lines_of(as_json.out).back())["made"];
    // The summary reports the word as it was searched, cut to 14 characters, and not as it was
    // typed.
    EXPECT_EQ(made["query"], word.substr(0, 14)) << word;
    EXPECT_EQ(made["by"], "text") << word;
  }
}

TEST_F(SetOfTexts, TheTextsSelectedAreTheOnlyOnesRead) {
  struct Case {
    std::string texts;
    std::vector<std::size_t> kept;  // of texts_
  };
  // Names are separated by commas, in any order, and * stands for any run of characters. All three
  // names end in "a.txt", so "*a.txt" keeps them all, while "*mm*" meets only gamma.
  const std::vector<Case> cases = {
      {"beta.txt", {1}}, {"gamma.txt,alpha.txt", {0, 2}}, {"*a.txt", {0, 1, 2}}, {"b*", {1}}, {"*mm*", {2}},
  };
  for (const Case& c : cases) {
    const Outcome rows = find({"lord", "--json", "--texts", c.texts});
    ASSERT_EQ(rows.status, 0) << c.texts << rows.err;
    std::map<std::string, int> by_text;
    for (const std::string& line : lines_of(rows.out)) {
      const json row = json::parse(line);
      if (row.contains("text_name")) ++by_text[row["text_name"]];
    }
    std::map<std::string, int> expected;
    // A kept text without the word would stand here with 0 but have no rows to count, so the
    // comparison relies on LORD occurring in every text.
    for (const std::size_t t : c.kept)
      expected[texts_[t].name] = static_cast<int>(texts_[t].scan.occurrences("LORD").size());
    EXPECT_EQ(by_text, expected) << c.texts;
  }
  // The words of one text are that text's.
  const Outcome words = testing::run_command(run_words_command, {name_, "--texts", "beta.txt", "--json"});
  ASSERT_EQ(words.status, 0);
  std::map<std::string, int> listed;
  for (const std::string& line : lines_of(words.out)) {
    const json w = json::parse(line);
    // Assigned, not added: if beta's two volumes were listed apart, the later count would replace
    // the earlier one and the comparison with the whole text would fail.
    if (w.contains("word")) listed[w["word"]] = w["count"];
  }
  EXPECT_EQ(listed, texts_[1].scan.word_counts());
}

TEST_F(SetOfTexts, WordsByTextListEachTextsWords) {
  const Outcome words = testing::run_command(run_words_command, {name_, "--by-text", "--json"});
  ASSERT_EQ(words.status, 0) << words.err;
  std::map<std::string, std::map<std::string, int>> listed;
  for (const std::string& line : lines_of(words.out)) {
    const json w = json::parse(line);
    // One count per text and word is expected, so a second row for beta from its other volume
    // would overwrite the first and not match the scan.
    if (w.contains("word")) listed[w["text"]][w["word"]] = w["count"];
  }
  for (const Text& t : texts_) EXPECT_EQ(listed[t.name], t.scan.word_counts()) << t.name;
}

TEST_F(SetOfTexts, DispersionIsOverTheTexts) {
  const Outcome plot = testing::run_command(run_plot_command, {name_, "zebra", "bread", "--parts", "texts", "--json"});
  ASSERT_EQ(plot.status, 0) << plot.err;
  const std::vector<std::string> lines = lines_of(plot.out);
  // One line for each of the two words, in the order asked, and the summary last.
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t q = 0; q < 2; ++q) {
    const std::string word = q == 0 ? "ZEBRA" : "BREAD";
    int range = 0;
    // The range is the number of texts that have the word at all, however often: 5, 0 and 2
    // occurrences make a range of 2.
    for (const Text& t : texts_) range += t.scan.occurrences(word).empty() ? 0 : 1;
    EXPECT_EQ(json::parse(lines[q])["range"], range) << word;
  }
  // Three parts although the set has four volumes, as beta's two count as one.
  EXPECT_EQ(json::parse(lines[2])["parts"], 3);
  // The plot's scale says where each text starts, the text of two volumes once.
  const Outcome drawn = testing::run_command(run_plot_command, {name_, "zebra", "--width", "40"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  const std::vector<std::string> rows = lines_of(drawn.out);
  ASSERT_FALSE(rows.empty());
  std::string numbers;
  // The last row is the scale. Past its four-letter label, only the marks are kept and the blanks
  // between them dropped, so the check does not depend on where in the 40 columns each text
  // starts. A mark for beta's second volume would make the string longer than "123".
  for (std::size_t i = 4; i < rows.back().size(); ++i) {
    if (rows.back()[i] != ' ') numbers += rows.back()[i];
  }
  EXPECT_EQ(rows.back().substr(0, 4), "text") << drawn.out;
  EXPECT_EQ(numbers, "123") << drawn.out;
  // The texts are a set of texts' parts without asking, and a text of two volumes is one.
  const Outcome words = testing::run_command(run_words_command, {name_, "zebra", "--dispersion"});
  EXPECT_NE(words.out.find("range of 3 texts"), std::string::npos) << words.out;
}

// Without reference texts, the selected text is compared with all the others of the set; with
// them, only with those named. Both runs are checked against sums over the scans.
TEST_F(SetOfTexts, KeywordsOfTextsAgainstTheRest) {
  const Outcome rest =
      testing::run_command(run_keywords_command, {name_, "--texts", "gamma.txt", "--json", "--top", "0", "--less"});
  ASSERT_EQ(rest.status, 0) << rest.err;
  std::map<std::string, int> beside;  // alpha and beta together
  for (const std::size_t t : {0u, 1u}) {
    // Adds up, since a word may occur in both alpha and beta: 4 in one and 3 in the other must be
    // reported as 7.
    for (const auto& [w, n] : texts_[t].scan.word_counts()) beside[w] += n;
  }
  const std::map<std::string, int> own = texts_[2].scan.word_counts();
  int rows = 0;
  for (const std::string& line : lines_of(rest.out)) {
    const json k = json::parse(line);
    if (!k.contains("word")) continue;
    ++rows;
    const std::string w = k["word"];
    // The list can hold words that gamma lacks, for which a count of 0 is expected. The map is
    // const, so the word is tested with count before at, which throws for a missing key.
    EXPECT_EQ(k["count"], own.count(w) ? own.at(w) : 0) << w;
    EXPECT_EQ(k["reference_count"], beside.count(w) ? beside.at(w) : 0) << w;
  }
  // Makes sure that the loop compared something, since it would also pass on a list without words.
  EXPECT_GT(rows, 0);
  // Naming alpha as the reference shuts beta out, so a word found only in beta must not bring its
  // count in.
  const Outcome against = testing::run_command(
      run_keywords_command,
      {name_, "--texts", "gamma.txt", "--reference-texts", "alpha.txt", "--json", "--top", "0", "--less"});
  ASSERT_EQ(against.status, 0) << against.err;
  const std::map<std::string, int> alpha = texts_[0].scan.word_counts();
  for (const std::string& line : lines_of(against.out)) {
    const json k = json::parse(line);
    if (!k.contains("word")) continue;
    const std::string w = k["word"];
    EXPECT_EQ(k["reference_count"], alpha.count(w) ? alpha.at(w) : 0) << w;
  }
}

TEST_F(SetOfTexts, WhatCannotBeSelectedOrCountedByTextIsSaid) {
  const std::string listing = dir_.file("T.volumes");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;  // the first line of standard error
  };
  // name_ + "1" is the single volume T1, a base of its own and not a set, so selecting or counting
  // by text is refused there. The empty name in "a,,b" makes the list itself invalid, which is
  // reported under the command's name and not the set's.
  const std::vector<Case> cases = {
      {{name_, "lord", "--texts", "delta.txt"},
       2,
       "quaridex-base: " + name_ + ": --texts: 'delta.txt' names none of its texts"},
      {{name_ + "1", "lord", "--texts", "alpha.txt"},
       2,
       "quaridex-base: " + name_ +
           "1: --texts: not a set of texts (a set of texts is built from several sources or a folder)"},
      {{name_ + "1", "lord", "--count", "--by-text"},
       2,
       "quaridex-base: " + name_ +
           "1: --by-text: not a set of texts (a set of texts is built from several sources or a "
           "folder)"},
      {{name_, "lord", "--by-text"}, 2, "quaridex-base: find: --by-text goes with --count"},
      {{name_, "lord", "--texts", "a,,b"},
       2,
       "quaridex-base: find: --texts needs names of texts or patterns with *, comma-separated"},
  };
  for (const Case& c : cases) {
    const Outcome o = testing::run_command(run_find_command, c.arguments);
    EXPECT_EQ(o.status, c.status) << c.arguments[1];
    // Only the first line is compared, as more may follow it. The emptiness test comes first
    // because front() on an empty vector is undefined.
    EXPECT_EQ(lines_of(o.err).empty() ? "" : lines_of(o.err).front(), c.message);
  }
  // "*" selects every text and leaves nothing as the reference. Here the whole of standard error
  // is compared, so this message must stand alone.
  const Outcome k = testing::run_command(run_keywords_command, {name_, "--texts", "*"});
  EXPECT_EQ(k.status, 2);
  EXPECT_EQ(k.err, "quaridex-base: " + name_ + ": --texts: every text is selected, none is left to compare with\n");
}

// The texts' metadata chooses texts and groups their counts.
TEST_F(SetOfTexts, MetadataChoosesTextsAndGroupsTheirCounts) {
  // Written after the set is built, so the commands have to read it when they run. The rows differ
  // on purpose: a negative year, a line ended by "\r\n" whose year must still read as 1611, and
  // gamma with no year at all.
  dir_.write("T.metadata", "file\tgenre\tyear\nalpha.txt\tlaw\t-950\nbeta.txt\tpoem\t1611\r\ngamma.txt\tlaw\n");
  const auto lord = [&](std::size_t t) { return static_cast<int>(texts_[t].scan.occurrences("LORD").size()); };
  struct Case {
    std::vector<std::string> where;
    std::vector<std::size_t> kept;
  };
  // A text without the field counts as unequal to any value, so year!=1611 keeps gamma as well as
  // alpha.
  const std::vector<Case> cases = {
      {{"genre=law"}, {0, 2}},           {{"genre!=law"}, {1}}, {{"year<0"}, {0}}, {{"year>1000"}, {1}},
      {{"genre=law", "year<1000"}, {0}},  // gamma has no year: it meets no < or >
      {{"year!=1611"}, {0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"lord", "--count", "--by-text", "--json"};
    // Every condition gets a --where of its own, and a text must meet them all: law keeps alpha
    // and gamma, and year<1000 then leaves alpha.
    for (const std::string& w : c.where) {
      arguments.push_back("--where");
      arguments.push_back(w);
    }
    const Outcome counted = find(arguments);
    ASSERT_EQ(counted.status, 0) << c.where.front() << counted.err;
    std::string expected;
    int total = 0;
    for (const std::size_t t : c.kept) {
      expected += "{\"text\":\"" + texts_[t].name + "\",\"count\":" + std::to_string(lord(t)) + "}\n";
      total += lord(t);
    }
    expected += "{\"texts\":" + std::to_string(c.kept.size()) + ",\"total\":" + std::to_string(total) + ",\"made\":{";
    EXPECT_EQ(counted.out.substr(0, expected.size()), expected) << c.where.front();
    // The conditions that chose the texts, as given.
    std::string where;
    for (const std::string& w : c.where) where += (where.empty() ? "" : " and ") + w;
    EXPECT_EQ(json::parse(lines_of(counted.out).back())["made"]["where"], where) << c.where.front();
  }
  const Outcome grouped = find({"lord", "--count", "--by", "genre"});
  ASSERT_EQ(grouped.status, 0) << grouped.err;
  char expected[128];
  // Alpha and gamma are both law, so their counts are added into one line; beta alone makes up
  // poem.
  std::snprintf(expected, sizeof expected, "  count  genre\n%7d  law\n%7d  poem\n", lord(0) + lord(2), lord(1));
  EXPECT_EQ(grouped.out, expected);
  // The words of the texts of each value, summed over its texts.
  const Outcome words = testing::run_command(run_words_command, {name_, "--by", "genre", "--json"});
  ASSERT_EQ(words.status, 0) << words.err;
  std::map<std::string, std::map<std::string, int>> listed, scanned;
  for (const std::string& line : lines_of(words.out)) {
    const json w = json::parse(line);
    // The key that holds the group is named after the field asked for, here "genre".
    if (w.contains("word")) listed[w["genre"]][w["word"]] = w["count"];
  }
  // The genre of each text, repeated from the metadata written above. The first pair spells out
  // its type so that the bare pairs after it can be converted to it.
  for (const auto& [t, genre] : {std::pair<std::size_t, const char*>{0, "law"}, {1, "poem"}, {2, "law"}}) {
    for (const auto& [w, n] : texts_[t].scan.word_counts()) scanned[genre][w] += n;
  }
  EXPECT_EQ(listed, scanned);
  struct Refused {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The start of each message tells where the fault was found: an unknown field names the
  // .metadata file, a condition no text meets names the set, and one that cannot be read names the
  // command. "soon" is no number, so year>soon falls under the last.
  const std::vector<Refused> refused = {
      {{"lord", "--where", "era=old"}, "quaridex-base: " + name_ + ".metadata: --where: no field 'era'"},
      {{"lord", "--where", "genre=song"}, "quaridex-base: " + name_ + ": no text is selected"},
      {{"lord", "--where", "year>soon"},
       "quaridex-base: find: --where needs a condition such as genre=law, year!=1611, year<1700 or year>1600"},
      {{"lord", "--count", "--by", "era"}, "quaridex-base: " + name_ + ".metadata: --by: no field 'era'"},
  };
  for (const Refused& r : refused) {
    const Outcome o = find(r.arguments);
    EXPECT_EQ(o.status, 2) << r.message;
    EXPECT_EQ(lines_of(o.err).empty() ? "" : lines_of(o.err).front(), r.message);
  }
}

// Calls the parser directly, without files or a command. "M" is only the name that the messages
// give to the table.
TEST(TextMetadataTable, ATableThatIsNotOneIsRefusedWithItsLine) {
  struct Case {
    std::string content;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"", "quaridex-base: M: no header line naming the fields"},
      {"file\tyear\tyear\n", "quaridex-base: M: line 1: the field 'year' named twice"},
      {"file\t\tyear\n", "quaridex-base: M: line 1: a field without a name"},
      {"file\tyear\na\t1\t2\n", "quaridex-base: M: line 2: 2 values, more than the header's 1 fields"},
      {"file\tyear\na\t1\na\t2\n", "quaridex-base: M: line 3: the text 'a' named twice"},
      {"file\tyear\n\t1\n", "quaridex-base: M: line 2: a line that names no text"},
  };
  for (const Case& c : cases) {
    // A new table and message for each case, so nothing is carried over from the one before.
    TextMetadata metadata;
    std::string error;
    EXPECT_FALSE(parse_metadata(c.content, "M", metadata, error)) << c.content;
    EXPECT_EQ(error, c.fault);
  }
  TextMetadata metadata;
  std::string error;
  // The hexadecimal escape ends at the dot, so the second name holds one control byte. It must be
  // kept as it is and found again by the same bytes.
  ASSERT_TRUE(parse_metadata("file\tyear\tgenre\na.txt\t1611\nb\x1b.txt\t\tpoem\n", "M", metadata, error)) << error;
  // The column of names is left out, so index 0 is the year and index 1 the genre in the lookups
  // below.
  EXPECT_EQ(metadata.fields, (std::vector<std::string>{"year", "genre"}));
  EXPECT_EQ(metadata.value("a.txt", 0), "1611");
  EXPECT_EQ(metadata.value("a.txt", 1), "");
  EXPECT_EQ(metadata.value("b\x1b.txt", 1), "poem");
  // A text the table does not name gives an empty value, the same as a named text whose row is too
  // short, so the two cannot be told apart by the value.
  EXPECT_EQ(metadata.value("c.txt", 0), "");
}

}  // namespace
}  // namespace quaridex::tools
