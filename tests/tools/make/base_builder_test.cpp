/*
 * Runs the builder at two levels: the library calls that lay out a base in memory and write it to
 * disk, and the build command with its exit status and messages. Both levels work on real files in
 * a temporary folder that is fresh for a test, or for a case where leftovers could mislead.
 * Failures are checked by exact error text, and often by listing the folder afterwards to show
 * what the refused build left behind. The last test closes the loop by looking up the words of a
 * built base with the find command.
 */
#include "tools/make/base_builder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "tools/cli/messages.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/make/replace.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// The source goes through the CP437 conversion before it is split into lines, so the layout works
// on converted text. A failure is recorded with EXPECT, not ASSERT, so the caller goes on with
// whatever is in the result.
BaseFiles build(const std::string& source, const std::set<std::string>& stopwords = {}) {
  BaseFiles files;
  std::string error;
  EXPECT_TRUE(make_base_files(split_into_lines(source_to_cp437(source)), stopwords, "source", files, error)) << error;
  return files;
}

// Directory iteration has no fixed order, so the names are sorted before a test compares them with
// a literal list. The order is by byte, which puts capitals first: BASE.TXT comes before
// BASE.lock. Subfolders are listed by name and not entered.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BaseBuilderWrite, WritesTheThreeFilesAndNothingElse) {
  ScopedTempDir dir;
  const BaseFiles files = build("one two\n");
  std::string error;
  ASSERT_TRUE(write_base_files(dir.file("BASE"), files, error)) << error;
  // The lock stays, so that every later command locks the same file.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"BASE.IDX", "BASE.LST", "BASE.TXT", "BASE.lock"}));
  EXPECT_EQ(testing::read_file(dir.file("BASE.TXT")), files.text);
  EXPECT_EQ(testing::read_file(dir.file("BASE.LST")), files.list);
  EXPECT_EQ(testing::read_file(dir.file("BASE.IDX")), files.index);
}

TEST(BaseBuilderWrite, AFailureLeavesNoHalfWrittenBase) {
  // The index's name is taken by a folder: the text and the list are written to their
  // temporary names first, and the failure must take them away again.
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "BASE.IDX");
  std::string error;
  EXPECT_FALSE(write_base_files(dir.file("BASE"), build("one two\n"), error));
  EXPECT_EQ(error, "quaridex-base: " + dir.file("BASE.IDX") + ": exists and is not a regular file");
  // The folder that was in the way is the sole entry left, so this failure leaves no lock file
  // either, unlike the successful write above.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"BASE.IDX"});
}

TEST(BaseBuilderWrite, AMissingFolderIsNamed) {
  ScopedTempDir dir;
  std::string error;
  EXPECT_FALSE(write_base_files(dir.file("no/BASE"), build("x\n"), error));
  // The message names the folder that is missing, not the base that was to go into it.
  EXPECT_EQ(error, "quaridex-base: " + dir.file("no") + ": no such folder");
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(BaseBuilderCommand, RefusalLeavesTheOldBaseAsItWas) {
  ScopedTempDir dir;
  const std::string name = dir.file("BASE");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("small.txt", "old words\n"), name}, out, err), 0) << err.str();
  const std::string old_text = testing::read_file(name + ".TXT");
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "w\n";
  EXPECT_EQ(run_build_command({dir.write("big.txt", big), name}, out, err), 2);
  // Both builds write to the same stream, and the first one, run without -q, has already put its
  // report there. The text is therefore searched for, not compared whole.
  EXPECT_NE(err.str().find("100,000 lines"), std::string::npos) << err.str();
  EXPECT_EQ(testing::read_file(name + ".TXT"), old_text);
  // The two sources are in the list because they were written into the same folder as the base.
  // The command also leaves BASE.sources, which write_base_files alone does not.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"BASE.IDX", "BASE.LST", "BASE.TXT", "BASE.lock",
                                                            "BASE.sources", "big.txt", "small.txt"}));
}

TEST(BaseBuilderCommand, BadArgumentsAndFilesAreNamed) {
  ScopedTempDir dir;
  const std::string source = dir.write("s.txt", "x\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The first four cases are mistakes in the arguments themselves, and their message is followed
  // by the usage text. The others are well-formed commands that fail on a path, and they get one
  // line naming that path.
  const std::vector<Case> cases = {
      {{source},
       "quaridex-base: build: needs SOURCE and NAME\nusage: quaridex-base build [--volumes [--jobs N]] SOURCE... NAME "
       "[--encoding NAME] [--fold | --keep-letters] [--stopwords FILE] [--metadata FILE] [-q]\n"},
      {{source, dir.file("B"), "--stopwords"},
       "quaridex-base: build: --stopwords needs a file\nusage: quaridex-base build [--volumes [--jobs N]] SOURCE... "
       "NAME "
       "[--encoding NAME] [--fold | --keep-letters] [--stopwords FILE] [--metadata FILE] [-q]\n"},
      {{source, dir.file("B"), "--fast"},
       "quaridex-base: build: unknown option '--fast'\nusage: quaridex-base build [--volumes [--jobs N]] SOURCE... "
       "NAME "
       "[--encoding NAME] [--fold | --keep-letters] [--stopwords FILE] [--metadata FILE] [-q]\n"},
      {{"--jobs", "2", source, dir.file("B")},
       "quaridex-base: build: --jobs goes with --volumes\nusage: quaridex-base build [--volumes [--jobs N]] SOURCE... "
       "NAME [--encoding NAME] [--fold | --keep-letters] [--stopwords FILE] [--metadata FILE] [-q]\n"},
      {{source, dir.file("texts/B")}, "quaridex-base: " + dir.file("texts") + ": no such folder\n"},
      {{source, dir.file("texts/more/B")}, "quaridex-base: " + dir.file("texts/more") + ": no such folder\n"},
      {{"--volumes", source, dir.file("texts/V")}, "quaridex-base: " + dir.file("texts") + ": no such folder\n"},
      {{source, dir.file("s.txt/B")}, "quaridex-base: " + dir.file("s.txt") + ": not a folder\n"},
      {{dir.file("missing.txt"), dir.file("B")},
       "quaridex-base: " + dir.file("missing.txt") + ": cannot open: No such file or directory\n"},
      {{source, dir.file("B"), "--stopwords", dir.file("none")},
       "quaridex-base: " + dir.file("none") + ": cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(run_build_command(c.arguments, out, err), 2) << c.message;
    EXPECT_EQ(err.str(), c.message);
  }
  // All cases share this folder, so one listing after the loop shows that no refusal left a base
  // file, a lock or a newly made folder.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"s.txt"});
}

TEST(BaseBuilderCommand, AStopWordListTooLargeToReadWholeIsRefused) {
  // Cut at the limit, the words past the cut would stay in the base without a word.
  ScopedTempDir dir;
  // The list grows by 4 bytes a turn and stops at the first size over the limit, so it ends 1 to 4
  // bytes past it. With a limit of 10, say, it would stop at 12.
  std::string list;
  while (list.size() <= kLargestSourceBytes) list += "the\n";
  const std::string stopwords = dir.write("stop.txt", list);
  std::ostringstream out, err;
  EXPECT_EQ(run_build_command({dir.write("s.txt", "the cat\n"), dir.file("B"), "--stopwords", stopwords}, out, err), 2);
  EXPECT_EQ(err.str(), "quaridex-base: " + stopwords + ": too large for a stop-word list: it goes on past " +
                           with_commas(static_cast<long>(kLargestSourceBytes)) + " bytes\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("B.TXT")));
}

TEST(BaseBuilderCommand, TheTargetNameMeansTheBase) {
  struct Case {
    std::string argument;
    std::string base;  // the files' common name; empty for a refusal
  };
  // One known extension is taken off, in either case of letters: B.Idx means B, and B.TXT.TXT
  // means B.TXT. A bare .TXT is kept, since nothing would be left of the name. An empty argument,
  // a trailing slash, and the dot names give no file name to build on, so they are refused.
  const std::vector<Case> cases = {
      {"B", "B"},       {"B.TXT", "B"},         {"b.txt", "b"}, {"B.LST", "B"}, {"B.Idx", "B"}, {"sub/B.TXT", "sub/B"},
      {".TXT", ".TXT"}, {"B.TXT.TXT", "B.TXT"}, {"", ""},       {"sub/", ""},   {".", ""},      {"sub/..", ""},
  };
  // A fresh folder for each case keeps a B.TXT made under one spelling from satisfying the check
  // for the next.
  for (const Case& c : cases) {
    ScopedTempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    // The empty argument bypasses dir.file so that the command really receives an empty string,
    // which its message then shows as a pair of quotes.
    const std::string argument = c.argument.empty() ? "" : dir.file(c.argument);
    std::ostringstream out, err;
    const int status = run_build_command({dir.write("s.txt", "word\n"), argument, "-q"}, out, err);
    if (c.base.empty()) {
      EXPECT_EQ(status, 2) << c.argument;
      EXPECT_EQ(err.str(), "quaridex-base: " + (argument.empty() ? std::string("\"\"") : argument) +
                               ": names no base: give the base's name, as in dir/NAME for dir/NAME.TXT\n");
      continue;
    }
    EXPECT_EQ(status, 0) << c.argument << ": " << err.str();
    // One text line is four blanks, the word, and padding up to 76 columns: 4 + 4 + 68. With the
    // carriage return and line feed it takes 78 bytes.
    EXPECT_EQ(testing::read_file(dir.file(c.base + ".TXT")), "    word" + std::string(68, ' ') + "\r\n") << c.argument;
    EXPECT_TRUE(std::filesystem::exists(dir.file(c.base + ".IDX"))) << c.argument;
  }
}

TEST(BaseBuilderCommand, ABaseIsRebuiltFromItsTextFileButNotIntoItself) {
  ScopedTempDir dir;
  // Two words of 50 letters and a blank make 101 characters, more than the 72 that a 76-column
  // line has after its four leading blanks. The base therefore holds a source line that cannot fit
  // on one text line, which is the hard case for a rebuild.
  const std::string long_line(50, 'a');
  std::ostringstream out, err;
  ASSERT_EQ(
      run_build_command({dir.write("s.txt", long_line + " " + long_line + "\nnext\n"), dir.file("A"), "-q"}, out, err),
      0);
  ASSERT_EQ(run_build_command({dir.file("A.TXT"), dir.file("C"), "-q"}, out, err), 0) << err.str();
  // The three files must match byte for byte: a rebuild that took the margin or the wrapping of
  // A.TXT for source text would shift the layout and the index with it.
  for (const char* ext : {".TXT", ".LST", ".IDX"}) {
    EXPECT_EQ(testing::read_file(dir.file(std::string("C") + ext)),
              testing::read_file(dir.file(std::string("A") + ext)))
        << ext;
  }
  const std::string old_text = testing::read_file(dir.file("A.TXT"));
  // The target is given as A.TXT while the message speaks of base A, so the comparison is made
  // after the extension is taken off. The index is refused as a source just as the text file is.
  for (const char* own : {"A.TXT", "A.IDX"}) {
    std::ostringstream refused_out, refused_err;
    EXPECT_EQ(run_build_command({dir.file(own), dir.file("A.TXT")}, refused_out, refused_err), 2) << own;
    EXPECT_EQ(refused_err.str(), "quaridex-base: " + dir.file(own) + ": is a file of the base " + dir.file("A") +
                                     " itself; build from a copy, or into another name\n");
  }
  EXPECT_EQ(testing::read_file(dir.file("A.TXT")), old_text);
}

TEST(BaseBuilderCommand, SaysWhatItMadeUnlessQuiet) {
  ScopedTempDir dir;
  const std::string source = dir.write("s.txt", "Caf\u00E9 \u2014 na\u00EFve \u4E2D \u263A\nlife of life\n");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({source, dir.file("B")}, out, err), 0);
  EXPECT_EQ(out.str(), "");
  // The counts follow from the folded text: cafe, naive, zhong, life and of are 5 different words,
  // and the second life makes 6 occurrences. The two letters are the accented e and i. The long
  // dash becomes a hyphen and is not reported, while the smiling face is the one character turned
  // into a question mark.
  EXPECT_EQ(err.str(), dir.file("B") +
                           ": 2 lines, 5 words, 6 occurrences (0% of the format's capacity); 2 letters outside A-Z "
                           "written as A-Z letters; 1 letter of Han written in Latin letters; 1 character without "
                           "an ASCII form became '?'\n");
  // Position 4 skips the leading blanks of the line, and 20 is the exact length of the expected
  // text.
  EXPECT_EQ(testing::read_file(dir.file("B.TXT")).substr(4, 20), "Cafe - naive zhong ?");
  std::ostringstream kept_out, kept_err;
  ASSERT_EQ(run_build_command({source, dir.file("B"), "--keep-letters"}, kept_out, kept_err), 0);
  // Without folding, the accented letters separate words: CAF, NA, VE, ZHONG, LIFE and OF are 6
  // words, and the repeated LIFE makes 7 occurrences. The Han letter is still written in Latin
  // letters, so this option does not touch that step.
  EXPECT_EQ(kept_err.str(),
            "quaridex-base: " + source +
                ": warning: 2 words were split by letters outside A-Z (CAF\u00C9 \u2192 CAF, NA\u00CFVE "
                "\u2192 NA VE); without --keep-letters they are written as A-Z letters\n" +
                dir.file("B") +
                ": 2 lines, 6 words, 7 occurrences (0% of the format's capacity); 1 letter of Han written in "
                "Latin letters; 1 character without an ASCII form became '?'\n");
  std::ostringstream quiet_out, quiet_err;
  ASSERT_EQ(run_build_command({source, dir.file("B"), "-q", "--fold"}, quiet_out, quiet_err), 0);
  EXPECT_EQ(quiet_err.str(), "");
  // The same text as from the first build, which had no option: --fold spells out the default.
  EXPECT_EQ(testing::read_file(dir.file("B.TXT")).substr(4, 20), "Cafe - naive zhong ?");
}

TEST(BaseBuilderCommand, BaseFilesThatAreNotRegularFilesAreRefused) {
  ScopedTempDir dir;
  // Opening a pipe with nobody at the other end can block, so the builder has to look at the kind
  // of file before it opens it, or this test would hang instead of failing.
  ASSERT_EQ(::mkfifo(dir.file("P.TXT").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path() / "D.LST");
  const std::string source = dir.write("s.txt", "word\n");
  for (const char* name : {"P", "D"}) {
    std::ostringstream out, err;
    EXPECT_EQ(run_build_command({source, dir.file(name)}, out, err), 2) << name;
    const std::string file = dir.file(std::string(name) + (name[0] == 'P' ? ".TXT" : ".LST"));
    EXPECT_EQ(err.str(), "quaridex-base: " + file + ": exists and is not a regular file\n");
  }
  // The pipe and the folder are still there under their own names, and no lock or partly made base
  // stands beside them.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"D.LST", "P.TXT", "s.txt"}));
}

// Folds the text again on its own, cuts it into runs of letters, and runs the find command once
// for each run. This ties the builder's folding to that of fold_to_ascii: if the two spelled a
// letter differently, the word looked up would not be in the base.
TEST(BaseBuilderCommand, AFoldedFrenchAndGermanTextFindsEveryWord) {
  const std::string text =
      "L'\u00E9t\u00E9 \u00E0 la for\u00EAt: o\u00F9 na\u00EFve No\u00EBl gar\u00E7on c\u0153ur \u00E6quo "
      "d\u00E9j\u00E0\n"
      "Stra\u00DFe, M\u00FCller \u00FCber gr\u00F6\u00DFer \u00C4rger \u00D6l \u00DCbel Fu\u00DF Ma\u00DF\n"
      "Ren\u00E9 \u00AB Chlo\u00E9 \u00BB \u00CEle \u00C7a \u00C9cole h\u00F4tel b\u00FBche\n";
  ScopedTempDir dir;
  const std::string name = dir.file("F");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({dir.write("f.txt", text), name, "--fold", "-q"}, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  // Every word of the text, folded as the query side folds it, is found on its own line.
  int line = 0;
  std::size_t words = 0;
  // The text must end with a newline. Without one, find would return npos, and adding 1 would wrap
  // the position back to 0 and start the walk over without end.
  for (std::size_t at = 0; at < text.size(); ++line) {
    const std::size_t end = text.find('\n', at);
    const std::string folded = fold_to_ascii(std::string_view(text).substr(at, end - at));
    at = end + 1;
    for (std::size_t w = 0; w < folded.size();) {
      // The cast is needed because isalpha is undefined for negative values, which a plain char
      // can hold.
      if (!std::isalpha(static_cast<unsigned char>(folded[w]))) {
        ++w;
        continue;
      }
      std::size_t e = w;
      while (e < folded.size() && std::isalpha(static_cast<unsigned char>(folded[e]))) ++e;
      const std::string word = folded.substr(w, e - w);
      w = e;
      ++words;
      std::ostringstream find_out, find_err;
      EXPECT_EQ(run_find_command({name, word, "--raw"}, find_out, find_err), 0) << word << ": " << find_err.str();
      EXPECT_NE(find_out.str().find(" " + std::to_string(line + 1) + " "), std::string::npos)
          << word << ": " << find_out.str();
    }
  }
  // Guards against a loop that passes because it looked up nothing. The three lines give 12, 9 and
  // 7 words, with L and ete counted apart because the apostrophe divides them.
  EXPECT_EQ(words, 28u);
  const std::string list = testing::read_file(name + ".LST");
  for (const char* key : {"ETE", "NAIVE", "COEUR", "AEQUO", "STRASSE", "MULLER", "GROSSER", "ARGER", "FUSS", "CHLOE"}) {
    // The key is padded with blanks to 14 columns, so ETE is searched for with 11 blanks after it
    // and a longer word that begins with the same letters does not match. The keys also pin down
    // the spelling: a sharp s becomes SS, the oe ligature becomes OE, and an umlaut loses its dots
    // without gaining an E.
    EXPECT_NE(list.find(std::string(key) + std::string(14 - std::strlen(key), ' ')), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace quaridex::tools
