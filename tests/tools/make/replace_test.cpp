/*
 * Exercises the swap of a base's files for new ones, first by direct calls, then with real
 * processes. The direct tests build a folder by hand as a stopped replace would leave it, call the
 * replace or the repair, and compare the bytes, the message and the folder's listing. The process
 * tests build two whole reference bases, start a build that stops itself at a named point, then
 * kill it, signal it or change files under it, and continue or run a further command. The journal
 * is the dividing line in both: before it the old base stands, and once it is written the new base
 * is the one that gets completed. Each test works in temporary folders of its own, so the tests
 * share no files.
 */
#include "tools/make/replace.hpp"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"
#include "tools/base/source_map.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;
using namespace testing_process;

// Sorted because a directory iterator gives no fixed order. The names include folders and the
// lock, so comparing the whole list also catches a forgotten temporary or journal.
std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Holds the three files that must match one another. The map of source places is not among them,
// so a test that cares about the map reads it separately.
struct Contents {
  std::string text, list, index;
};

Contents contents_of(const std::string& name) {
  return {testing::read_file(name + ".TXT"), testing::read_file(name + ".LST"), testing::read_file(name + ".IDX")};
}

// Uses EXPECT rather than ASSERT, so a mixed base shows which of its files are old and which are
// new in one run.
void expect_contents(const std::string& name, const Contents& expected, const std::string& label) {
  const Contents now = contents_of(name);
  EXPECT_EQ(now.text, expected.text) << label;
  EXPECT_EQ(now.list, expected.list) << label;
  EXPECT_EQ(now.index, expected.index) << label;
}

// The empty fourth member means a base without a map, so a call also removes a map left by the
// base before it. On failure the text is in `error`.
bool replace(const std::string& name, const Contents& c, std::string& error) {
  return replace_base_files(name, {c.text, c.list, c.index, {}}, nullptr, error);
}

// Every string differs from the others, so a file taken from the wrong base, or put under the
// wrong extension, fails the comparison.
const Contents kOld{"old text", "old list", "old index"};
const Contents kNew{"new text", "new list", "new index"};

TEST(Replace, PutsTheThreeFilesInPlaceAndLeavesNothingElse) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  std::string error;
  ASSERT_TRUE(replace(name, kOld, error)) << error;
  ASSERT_TRUE(replace(name, kNew, error)) << error;
  expect_contents(name, kNew, "replaced");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock"}));
}

// A replace stopped after the journal, with the temporaries still to be renamed.
void leave_interrupted_replace(const ScopedTempDir& dir, int renamed) {
  // The order is part of the journal's format: the renames go text, list, index, and a journal
  // that lists them otherwise is refused below.
  const char* kTags[] = {"TXT", "LST", "IDX"};
  const char* kSuffixes[] = {"Ab12Cd", "zz99ZZ", "q1w2e3"};
  const std::string news[] = {kNew.text, kNew.list, kNew.index};
  const std::string olds[] = {kOld.text, kOld.list, kOld.index};
  std::string journal = "quaridex-base replace\n";
  // The journal names all three files however many were renamed. With `renamed` 1, B.TXT already
  // holds the new text and has no temporary, while B.LST and B.IDX are old and their new bytes
  // wait in B.LST.tmp-zz99ZZ and B.IDX.tmp-q1w2e3.
  for (int i = 0; i < 3; ++i) {
    journal += std::string(kTags[i]) + " " + kSuffixes[i] + "\n";
    const std::string target = std::string("B.") + kTags[i];
    if (i < renamed) {
      dir.write(target, news[i]);
    } else {
      dir.write(target, olds[i]);
      dir.write(target + ".tmp-" + kSuffixes[i], news[i]);
    }
  }
  // There is no SOURCES line here, which repair accepts; a test that needs one appends it to this
  // text.
  dir.write("B.journal", journal);
}

TEST(Replace, RepairCompletesTheRenamesTheJournalNames) {
  struct Case {
    int renamed;
    std::string message_tail;
  };
  // Repair tells what is left to do from the temporaries that still exist. With 1 renamed, the
  // message lists just LST and IDX; with 3, no rename is left, and the replace still counts as
  // completed, but the message has no list.
  const std::vector<Case> cases = {
      {0, " (renamed B.TXT, B.LST, B.IDX into place)"},
      {1, " (renamed B.LST, B.IDX into place)"},
      {2, " (renamed B.IDX into place)"},
      {3, ""},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    leave_interrupted_replace(dir, c.renamed);
    std::string message;
    EXPECT_EQ(repair_interrupted_replace(dir.file("B"), message), RepairResult::kCompleted) << c.renamed;
    EXPECT_EQ(message, "quaridex-base: " + dir.file("B") + ": completed an interrupted replace" + c.message_tail);
    expect_contents(dir.file("B"), kNew, "renamed " + std::to_string(c.renamed));
    // The journal must be gone as well as the temporaries, or the next command would find it
    // again. B.lock was not written by the helper: it comes from the repair and stays.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock"})) << c.renamed;
  }
}

TEST(Replace, TheMapOfSourcePlacesIsReplacedWithTheBaseAndRemovedWhenTheNewOneKeepsNone) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  // Begins with the real heading because a file under the map's name is replaced or removed only
  // when it is recognised as a map.
  const std::string map = std::string(kSourceMapHeading) + "FILE /t.txt\nLINES 1\n1 1 1\n";
  std::string error;
  ASSERT_TRUE(replace_base_files(name, {kOld.text, kOld.list, kOld.index, map}, nullptr, error)) << error;
  EXPECT_EQ(testing::read_file(name + ".sources"), map);
  // This call passes no map. Leaving the old one would pair the new text with places in another
  // source.
  ASSERT_TRUE(replace(name, kNew, error)) << error;
  expect_contents(name, kNew, "without a map");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock"}));

  // A file of the map's name that is no map is someone else's: the build is refused whole.
  dir.write("B.sources", "my own notes");
  // Offers the old contents while the new ones are in place, so that even one file renamed before
  // the refusal would show in the comparison below.
  EXPECT_FALSE(replace_base_files(name, {kOld.text, kOld.list, kOld.index, map}, nullptr, error));
  EXPECT_EQ(error, "quaridex-base: " + name +
                       ".sources: exists and is not the base's map of source places: not replaced; remove it, or "
                       "build the base under another name");
  expect_contents(name, kNew, "refused");
  EXPECT_EQ(testing::read_file(name + ".sources"), "my own notes");
}

TEST(Replace, RepairRenamesOrRemovesTheMapAsTheJournalSays) {
  const std::string map = std::string(kSourceMapHeading) + "FILE /t.txt\nLINES 1\n1 1 1\n";
  for (const bool renamed : {true, false}) {
    ScopedTempDir dir;
    leave_interrupted_replace(dir, 0);
    dir.write("B.sources", std::string(kSourceMapHeading) + "FILE /old.txt\nLINES 1\n1 1 1\n");
    if (renamed) dir.write("B.sources.tmp-Xy34Zw", map);
    // A fourth line settles the map: a suffix says to rename that temporary into place, and a dash
    // says to remove the map that is there. The old journal is read before the write begins, since
    // arguments are evaluated before the call.
    dir.write("B.journal", testing::read_file(dir.file("B.journal")) + (renamed ? "SOURCES Xy34Zw\n" : "SOURCES -\n"));
    std::string message;
    EXPECT_EQ(repair_interrupted_replace(dir.file("B"), message), RepairResult::kCompleted) << message;
    expect_contents(dir.file("B"), kNew, renamed ? "map renamed" : "map removed");
    if (renamed) {
      EXPECT_EQ(testing::read_file(dir.file("B.sources")), map);
      EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources"}));
    } else {
      EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock"}));
    }
  }
}

TEST(Replace, RepairWithoutAJournalTouchesNothing) {
  ScopedTempDir dir;
  std::string error;
  ASSERT_TRUE(replace(dir.file("B"), kOld, error)) << error;
  // The name has the form of a real temporary, yet repair leaves it: without a journal nothing
  // says that it belongs to a finished set of files.
  dir.write("B.TXT.tmp-Ab12Cd", "a leftover");
  // Filled beforehand to show that repair empties the message when there is nothing to do, so a
  // caller may reuse the string.
  std::string message = "stale";
  EXPECT_EQ(repair_interrupted_replace(dir.file("B"), message), RepairResult::kNothingToRepair);
  EXPECT_EQ(message, "");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.TXT.tmp-Ab12Cd", "B.lock"}));
}

TEST(Replace, ADamagedJournalIsReportedAndLeftAlone) {
  // In turn: an empty file, a missing IDX line, a suffix that is too short, a path in place of a
  // suffix, the wrong order, an extra line, a path in the SOURCES line, no newline at the end, and
  // SOURCES given twice. Accepting the paths could rename files outside the base, and accepting a
  // cut-off journal could complete half a replace.
  const std::vector<std::string> journals = {
      "",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\n",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\nIDX q1w2\n",
      "quaridex-base replace\nTXT ../../x\nLST zz99ZZ\nIDX q1w2e3\n",
      "quaridex-base replace\nLST zz99ZZ\nTXT Ab12Cd\nIDX q1w2e3\n",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\nIDX q1w2e3\nmore\n",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\nIDX q1w2e3\nSOURCES ../../x\n",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\nIDX q1w2e3\nSOURCES Xy34Zw",
      "quaridex-base replace\nTXT Ab12Cd\nLST zz99ZZ\nIDX q1w2e3\nSOURCES -\nSOURCES -\n",
  };
  for (const std::string& journal : journals) {
    ScopedTempDir dir;
    // Valid temporaries lie ready beside the old files, so acting on any part of the damaged
    // journal would change the contents checked below.
    leave_interrupted_replace(dir, 0);
    dir.write("B.journal", journal);
    std::string message;
    EXPECT_EQ(repair_interrupted_replace(dir.file("B"), message), RepairResult::kFailed) << journal;
    EXPECT_EQ(message, "quaridex-base: " + dir.file("B.journal") +
                           ": is not the journal of an interrupted replace: not acted on");
    expect_contents(dir.file("B"), kOld, journal);
    // A build refuses too, rather than mix the bases.
    std::string error;
    EXPECT_FALSE(replace(dir.file("B"), kNew, error));
    // The replace meets the journal through the same check as the repair, and so gives the same
    // words.
    EXPECT_EQ(error, message);
    expect_contents(dir.file("B"), kOld, journal);
  }
}

TEST(Replace, AReplaceFirstCompletesALeftoverJournalAndRemovesStaleTemporaries) {
  ScopedTempDir dir;
  leave_interrupted_replace(dir, 1);
  // Leftovers of builds killed before their journal, and files that only look alike.
  for (const char* f :
       {"B.LST.tmp-X1y2Z3", "B.journal.tmp-aaaaaa", "B.TXT.backup", "B.TXT.tmp-toolong", "C.TXT.tmp-abcdef"}) {
    // The first two names are a base file or the journal with a six-character suffix, and are
    // removed. The others stay: one has no such suffix, one has seven characters after the dash,
    // and one belongs to base C.
    dir.write(f, "x");
  }
  // A third set of contents, so that the result can be told from the old base and from the one
  // that the leftover journal completes on the way.
  const Contents newest{"newest text", "newest list", "newest index"};
  std::string error;
  ASSERT_TRUE(replace(dir.file("B"), newest, error)) << error;
  expect_contents(dir.file("B"), newest, "newest");
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.TXT.backup",
                                                            "B.TXT.tmp-toolong", "B.lock", "C.TXT.tmp-abcdef"}));
}

// ---- Real processes --------------------------------------------------------------------

struct Sources {
  std::string old_source, new_source;
  std::string old_name, new_name;  // reference bases built from each, whole
};

// The references go in a folder of their own, so a listing of the main folder shows them as the
// single entry "refs". Both are built from the same source files as the base under test, which
// lets the tests compare bytes, the map included.
Sources reference_bases(const ScopedTempDir& dir) {
  Sources s{dir.write("old.txt", "the old text\nof the old base\n"),
            dir.write("new.txt", "a new text\nwith other words\nand more lines\n"), dir.file("refs/OLD"),
            dir.file("refs/NEW")};
  std::filesystem::create_directory(dir.path() / "refs");
  for (const auto& [source, name] : {std::pair{s.old_source, s.old_name}, std::pair{s.new_source, s.new_name}}) {
    ToolProcess p = start_tool({"build", source, name});
    const Ending e = wait_for_end(p);
    EXPECT_EQ(e.exit_status, 0) << e.err;
  }
  return s;
}

Ending run_to_end(const std::vector<std::string>& arguments) {
  ToolProcess p = start_tool(arguments);
  return wait_for_end(p);
}

// Joins standard output and error in one file, so a test can see that the repair's message comes
// before the report. The check itself completes an interrupted replace, so calling this may change
// the base. The output file is removed again to keep it out of later listings. The name stands in
// single quotes and so must not contain one.
std::string check_output(const std::string& name) {
  const std::string out = name + ".check";
  const std::string line = kBinary + " check '" + name + "' >'" + out + "' 2>&1";
  EXPECT_EQ(std::system(line.c_str()) == -1, false);
  std::string text = testing::read_file(out);
  std::filesystem::remove(out);
  return text;
}

TEST(ReplaceProcess, ABuildKilledAtAnyPointLeavesAWholeBase) {
  struct Case {
    std::string stop;
    bool new_base;  // the new base once the next command has run, else the old one
  };
  // At "written" the new files exist but no journal does, so the old base stays. From "journal"
  // on, the next command can finish the renames, so the new base wins, however few were done.
  const std::vector<Case> cases = {{"written", false}, {"journal", true}, {"renamed-1", true}, {"renamed-2", true}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const Sources s = reference_bases(dir);
    const std::string name = dir.file("B");
    ASSERT_EQ(run_to_end({"build", s.old_source, name}).exit_status, 0);
    ToolProcess build = start_tool({"build", s.new_source, name}, c.stop);
    ASSERT_TRUE(wait_until_stopped(build)) << c.stop;
    ::kill(build.pid, SIGKILL);
    // SIGKILL cannot be caught, so the build has no chance to clean up; what it leaves is what a
    // crash would leave.
    EXPECT_EQ(wait_for_end(build).signal, SIGKILL) << c.stop;

    // Must run before the contents are compared, since this is the command that completes the
    // replace.
    const std::string report = check_output(name);
    const std::string repaired = "quaridex-base: " + name + ": completed an interrupted replace";
    // Compares two truths, so it fails both when a needed repair is not announced and when one is
    // announced for a build that never reached its journal.
    EXPECT_EQ(report.rfind(repaired, 0) == 0, c.new_base) << c.stop << ": " << report;
    const std::string& reference = c.new_base ? s.new_name : s.old_name;
    expect_contents(name, contents_of(reference), c.stop);
    EXPECT_NE(report.find(name + ": sound: "), std::string::npos) << c.stop << ": " << report;
    EXPECT_FALSE(std::filesystem::exists(name + ".journal")) << c.stop;
  }
}

TEST(ReplaceProcess, TheNextBuildCompletesAnInterruptedReplaceFirst) {
  ScopedTempDir dir;
  const Sources s = reference_bases(dir);
  const std::string name = dir.file("B");
  ASSERT_EQ(run_to_end({"build", s.old_source, name}).exit_status, 0);
  ToolProcess build = start_tool({"build", s.new_source, name}, "renamed-1");
  ASSERT_TRUE(wait_until_stopped(build));
  ::kill(build.pid, SIGKILL);
  // Waits for the killed process to be gone before the next build starts on the same base.
  wait_for_end(build);
  // Rebuilt from the old source: whatever the killed build left, the old base comes back.
  const Ending again = run_to_end({"build", "-q", s.old_source, name});
  EXPECT_EQ(again.exit_status, 0) << again.err;
  expect_contents(name, contents_of(s.old_name), "rebuilt");
  EXPECT_EQ(files_in(dir.path()),
            (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources", "new.txt", "old.txt", "refs"}));
}

TEST(ReplaceProcess, AQueryCompletesAnInterruptedReplaceBeforeItReads) {
  // Killed after the first rename: the new text stands beside the old list and index, which
  // would answer with lines of the wrong text. Every command that reads the base completes
  // the replace first and says so.
  struct Case {
    std::string command;  // run on the base, its output to `out`
    std::string holds;    // what the new base's answer holds
  };
  // The words looked for occur only in the new source, so an answer drawn from the old list and
  // index could not hold them.
  const std::vector<Case> cases = {
      {"words", "OTHER"},
      {"find", "OTHER"},  // the word is added below
      {"plot", "OTHER"},
      {"collocates", "WORDS"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const Sources s = reference_bases(dir);
    const std::string name = dir.file("B");
    ASSERT_EQ(run_to_end({"build", "-q", s.old_source, name}).exit_status, 0);
    ToolProcess build = start_tool({"build", s.new_source, name}, "renamed-1");
    ASSERT_TRUE(wait_until_stopped(build)) << c.command;
    ::kill(build.pid, SIGKILL);
    wait_for_end(build);
    const std::string out = dir.file("query.out");
    // The leading space belongs to the argument, so that `words`, which is given no word, gets
    // nothing after the name.
    const std::string word = c.command == "words" ? "" : " other";
    const std::string line =
        kBinary + " " + c.command + " '" + name + "'" + word + " >'" + out + "' 2>'" + out + ".err'";
    ASSERT_EQ(std::system(line.c_str()), 0) << c.command << ": " << testing::read_file(out + ".err");
    // B.TXT is missing from the list because it was renamed before the kill. The message goes to
    // standard error, which keeps the answer on standard output free of it.
    EXPECT_EQ(
        testing::read_file(out + ".err"),
        "quaridex-base: " + name + ": completed an interrupted replace (renamed B.LST, B.IDX, B.sources into place)\n")
        << c.command;
    // `find` prints the line as the source has it, so the lower-case text is looked for there and
    // the capitals in the other answers.
    EXPECT_NE(testing::read_file(out).find(c.command == "find" ? "with other words" : c.holds), std::string::npos)
        << c.command << ": " << testing::read_file(out);
    expect_contents(name, contents_of(s.new_name), c.command);
  }
}

TEST(ReplaceProcess, SignalsRemoveTheTemporariesAndKeepTheOldBase) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    ScopedTempDir dir;
    const Sources s = reference_bases(dir);
    const std::string name = dir.file("B");
    ASSERT_EQ(run_to_end({"build", s.old_source, name}).exit_status, 0);
    ToolProcess build = start_tool({"build", s.new_source, name}, "written");
    ASSERT_TRUE(wait_until_stopped(build)) << signal_number;
    ::kill(build.pid, signal_number);
    ::kill(build.pid, SIGCONT);
    // A signal sent to a stopped process waits until SIGCONT, so the build meets it right after
    // the stop. It must then end by that same signal, not with an exit status, so that a shell or
    // script sees the interruption.
    EXPECT_EQ(wait_for_end(build).signal, signal_number);
    expect_contents(name, contents_of(s.old_name), std::to_string(signal_number));
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources",
                                                              "new.txt", "old.txt", "refs"}))
        << signal_number;
  }
}

TEST(ReplaceProcess, ASignalDuringTheRenamesEndsTheBuildOnceTheNewBaseIsWhole) {
  struct Case {
    std::string stop;
    int signal_number;
  };
  // Here the journal is already written, so going back is no longer possible without a mixed base.
  // The signal has to wait until the last rename, and still ends the build afterwards.
  const Case cases[] = {{"journal", SIGINT}, {"renamed-1", SIGTERM}, {"renamed-2", SIGHUP}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const Sources s = reference_bases(dir);
    const std::string name = dir.file("B");
    ASSERT_EQ(run_to_end({"build", s.old_source, name}).exit_status, 0);
    ToolProcess build = start_tool({"build", s.new_source, name}, c.stop);
    ASSERT_TRUE(wait_until_stopped(build)) << c.stop;
    ::kill(build.pid, c.signal_number);
    ::kill(build.pid, SIGCONT);
    const Ending ending = wait_for_end(build);
    EXPECT_EQ(ending.signal, c.signal_number) << c.stop << ": " << ending.err;
    expect_contents(name, contents_of(s.new_name), c.stop);
    // No journal is left either: the build finished the work itself and left nothing for a later
    // command.
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources",
                                                              "new.txt", "old.txt", "refs"}))
        << c.stop;
  }
}

TEST(ReplaceProcess, ARenameThatFailsPartWayLeavesTheJournalForTheNextCommand) {
  // A file of the base turned into a folder while the build is stopped between its renames:
  // the build names it and fails, the journal stays, the next command refuses the folder
  // and changes nothing, and once the folder is gone it completes what is left.
  struct Case {
    std::string stop;
    std::string file;       // made a folder at the stop
    std::string completed;  // what the completion renames
  };
  // The folder stands where a coming rename must land. In the last case the build is stopped after
  // two renames, goes on to rename B.IDX, and fails at the map, so only B.sources is left to
  // complete.
  const Case cases[] = {
      {"journal", "B.TXT", "B.TXT, B.LST, B.IDX, B.sources"},
      {"renamed-1", "B.LST", "B.LST, B.IDX, B.sources"},
      {"renamed-2", "B.IDX", "B.IDX, B.sources"},
      {"renamed-2", "B.sources", "B.sources"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const Sources s = reference_bases(dir);
    const std::string name = dir.file("B");
    const std::string folder = dir.file(c.file);
    ASSERT_EQ(run_to_end({"build", "-q", s.old_source, name}).exit_status, 0);
    ToolProcess build = start_tool({"build", "-q", s.new_source, name}, c.stop);
    ASSERT_TRUE(wait_until_stopped(build)) << c.file;
    // A file cannot be renamed over a folder, which makes that one rename fail while the others
    // could still succeed.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    ::kill(build.pid, SIGCONT);
    const Ending failed = wait_for_end(build);
    EXPECT_EQ(failed.exit_status, 2) << c.file;
    EXPECT_EQ(failed.err, "quaridex-base: " + folder + ": cannot rename into place: Is a directory\n") << c.file;
    EXPECT_TRUE(std::filesystem::exists(name + ".journal")) << c.file;

    // A refused completion must leave the folder and the journal as they are, or the later check
    // could not finish the job.
    const Ending refused = run_to_end({"check", name});
    EXPECT_EQ(refused.exit_status, 2) << c.file;
    EXPECT_EQ(refused.err, "quaridex-base: " + folder + ": a folder, not a file of the base: not acted on\n") << c.file;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << c.file;

    std::filesystem::remove(folder);
    const Ending completed = run_to_end({"check", name});
    EXPECT_EQ(completed.exit_status, 0) << c.file;
    EXPECT_EQ(completed.err, "quaridex-base: " + name + ": completed an interrupted replace (renamed " + c.completed +
                                 " into place)\n")
        << c.file;
    expect_contents(name, contents_of(s.new_name), c.file);
    // Compared apart from the three files, because `Contents` has no map.
    EXPECT_EQ(testing::read_file(name + ".sources"), testing::read_file(s.new_name + ".sources")) << c.file;
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources",
                                                              "new.txt", "old.txt", "refs"}))
        << c.file;
  }
}

TEST(ReplaceProcess, ConcurrentBuildsOfOneBaseFollowEachOther) {
  // The first build stops between its renames, holding the lock; the second must wait for
  // it, and finishes last. Without the lock it would rename its three files while the
  // first is stopped, and the first's last two renames would then mix the bases.
  ScopedTempDir dir;
  const Sources s = reference_bases(dir);
  const std::string name = dir.file("B");
  ToolProcess first = start_tool({"build", s.old_source, name}, "renamed-1");
  ASSERT_TRUE(wait_until_stopped(first));
  ToolProcess second = start_tool({"build", s.new_source, name});
  // Read while the first build is still stopped: this line proves that the second has met the
  // lock. If the first were continued earlier, the second might find the lock free and print
  // nothing.
  EXPECT_EQ(read_error_line(second), "quaridex-base: " + name +
                                         ": waiting for another command on it to finish: process " +
                                         std::to_string(first.pid) + " (quaridex-base) of user " +
                                         std::to_string(::geteuid()) + " holds " + name + ".lock");
  ::kill(first.pid, SIGCONT);
  const Ending first_end = wait_for_end(first);
  const Ending second_end = wait_for_end(second);
  EXPECT_EQ(first_end.exit_status, 0) << first_end.err;
  EXPECT_EQ(second_end.exit_status, 0) << second_end.err;
  // The second build could start its renames only after the first had ended, so its base is the
  // one that remains.
  expect_contents(name, contents_of(s.new_name), "the second build's base");
  EXPECT_NE(check_output(name).find(name + ": sound: "), std::string::npos);
  EXPECT_EQ(files_in(dir.path()),
            (std::vector<std::string>{"B.IDX", "B.LST", "B.TXT", "B.lock", "B.sources", "new.txt", "old.txt", "refs"}));
}

// A source file (or stop-word list) cut short while the build reads it, as an editor that
// saves in place or a log rotated by truncation does: no death by a signal, the file named,
// the old base kept.
TEST(ReplaceProcess, ASourceCutShortWhileItIsReadKeepsTheOldBase) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  const std::string old_source = dir.write("old.txt", "the old text\n");
  ToolProcess first = start_tool({"build", "-q", old_source, name});
  ASSERT_EQ(wait_for_end(first).exit_status, 0);
  const std::string old_text = testing::read_file(name + ".TXT");
  // Far longer than a page, so that after the cut to 100 bytes most of a mapping lies past the
  // file's end, where a read raises SIGBUS.
  std::string long_text;
  while (long_text.size() < 400000) long_text += "a line of the new text, longer than a page when there are many\n";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string cut;  // the file cut short at the first stop
    std::string said;
  };
  const std::string source = dir.write("new.txt", long_text);
  const std::string stopwords = dir.write("stop.txt", long_text);
  // The second case builds from the short source, which is left whole, so the stop-word list is
  // the only file that changes.
  const std::vector<Case> cases = {
      {"the source", {"build", source, name}, source, ": changed while it was read: the base is left as it was\n"},
      {"the stop-word list",
       {"build", old_source, name, "--stopwords", stopwords},
       stopwords,
       ": changed while it was read\n"},
  };
  for (const Case& c : cases) {
    // Both files are written anew because the case before has cut one of them.
    dir.write("new.txt", long_text);
    dir.write("stop.txt", long_text);
    ToolProcess p = start_tool(c.arguments, "source-mapped");
    // A pid of 0 or -1 would make the waitpid below wait for other children.
    ASSERT_GT(p.pid, 0) << c.what;
    int stops = 0;
    int status = 0;
    // WUNTRACED reports stops as well as the end. The build may stop more than once, so it is
    // continued each time, but the file is cut only at the first stop.
    for (;;) {
      ASSERT_EQ(::waitpid(p.pid, &status, WUNTRACED), p.pid) << c.what;
      if (!WIFSTOPPED(status)) break;
      if (stops++ == 0) {
        // Shortens the same file in place, so the build's open file or mapping sees the change; a
        // new file renamed over it would not have that effect.
        std::filesystem::resize_file(c.cut, 100);
      }
      ::kill(p.pid, SIGCONT);
    }
    // The loop has already collected the process's end, so its error output is read to the end and
    // closed here.
    std::string err;
    char buffer[4096];
    for (ssize_t got; (got = ::read(p.err, buffer, sizeof buffer)) > 0;)
      err.append(buffer, static_cast<std::size_t>(got));
    ::close(p.err);
    // Has to come first, since the exit status means something only for a process that exited.
    ASSERT_TRUE(WIFEXITED(status)) << c.what << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.what;
    EXPECT_EQ(err, "quaridex-base: " + c.cut + c.said) << c.what;
    EXPECT_EQ(testing::read_file(name + ".TXT"), old_text) << c.what;
  }
}

}  // namespace
}  // namespace quaridex::tools
