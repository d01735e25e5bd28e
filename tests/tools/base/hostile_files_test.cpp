// Files planted beside a set of volumes, as a hostile user would plant them: no command may
// act outside the set, and every one ends at once with a message that names the file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/make/volumes.hpp"

namespace quaridex::tools {
namespace {

namespace fs = std::filesystem;
using testing::CommandRun;
using testing::ScopedTempDir;
using testing::shell_quoted;
using testing_process::kBinary;

// Every entry under `folder`: its kind and bytes, a link's target, a folder's entries.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  // The map is keyed by relative path and sorted, so two snapshots compare equal whatever order
  // the folder yields its entries in.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    // lstat describes a link itself; stat would describe its target, and a link could then pass
    // for the file it points to.
    struct stat status {};
    ::lstat(e.path().c_str(), &status);
    // The mode carries both the kind and the permission bits, so a chmod, a chown or a file turned
    // into a link each changes the entry. Times and inode numbers are not recorded: a file
    // rewritten with the same bytes, mode and owner compares equal.
    std::string what = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + " ";
    // Pipes and folders add no contents. Opening a pipe that has no writer would block the test,
    // and what a folder holds appears as entries of its own; the iterator does not descend into
    // linked folders by default.
    if (S_ISLNK(status.st_mode)) {
      what += fs::read_symlink(e.path()).string();
    } else if (S_ISREG(status.st_mode)) {
      what += testing::read_file(e.path().string());
    }
    tree[name] = what;
  }
  return tree;
}

// The commands that read a set, and the build that replaces it.
const std::vector<std::string> kCommands = {
    "find S alpha --count",
    "words S",
    "check S",
    "plot S alpha",
    "collocates S alpha",
    "keywords S S",
    "clusters S 2 --min 1",
    "build --volumes ../a.txt S",
};

// A set S of one volume in dir/set, built from a small text, beside dir/outside with files
// a hostile journal or listing would reach for.
class HostileFiles : public ::testing::Test {
 protected:
  void SetUp() override { fresh_set(); }

  // The set and the outside folder as they are before anything is planted.
  void fresh_set() {
    // remove_all deletes a planted link itself and not what it points to, so clearing the set
    // leaves the outside folder to the next line.
    fs::remove_all(set_);
    fs::remove_all(outside_);
    fs::create_directory(set_);
    fs::create_directory(outside_);
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "alpha beta gamma line " + std::to_string(i) + "\n";
    dir_.write("a.txt", text);
    dir_.write("outside/victim", "a file of someone else\n");
    dir_.write("outside/passwd", "another\n");
    // This build also leaves the S.volumes and S.lock that later plants move, replace or give
    // away. It has to succeed, or the refusals checked afterwards would say nothing about the
    // plant.
    ASSERT_EQ(run("build -q --volumes ../a.txt S").status, 0);
  }

  // Runs the tool from inside the set's folder, which is why commands can name plain S and
  // ../a.txt and messages start with bare file names. A command that hangs, on a pipe for
  // instance, is ended by timeout after 20 seconds with status 124, which fails the status checks
  // and does not stall the suite.
  CommandRun run(const std::string& arguments) const {
    return testing::run_command(
        dir_, "cd " + shell_quoted(set_.string()) + " && timeout 20 " + kBinary + " " + arguments + " </dev/null");
  }

  // Has to stay declared before set_ and outside_: members are initialised in declaration order,
  // and both paths are computed from it.
  ScopedTempDir dir_;
  fs::path set_ = dir_.path() / "set";
  fs::path outside_ = dir_.path() / "outside";
};

// One row of a table: a label for failure messages, the action that plants the file in a freshly
// built set, and the text expected from the commands.
struct Plant {
  std::string what;
  std::function<void(const ScopedTempDir& dir)> plant;
  std::string message;  // what each command's message says, after "quaridex-base: "
};

// Opening a pipe for reading normally blocks until a writer comes, so a command that opened this
// one without looking at its kind first could wait until the timeout.
void make_fifo(const ScopedTempDir& dir, const std::string& name) { ::mkfifo(dir.file(name).c_str(), 0644); }

// For each plant the set is rebuilt, the file planted, both folders recorded, and all of kCommands
// run one after another on the same files. The trees are compared once after the last command, so
// a difference there names the plant but not the command that caused it.
TEST_F(HostileFiles, NothingOutsideTheSetChangesAndEveryCommandSaysWhy) {
  const std::string victim = (outside_ / "victim").string();
  const std::string journal_head = "quaridex-base volumes\n";
  // The functions capture victim and journal_head by reference, so both have to outlive the loop
  // that calls them.
  const std::vector<Plant> plants = {
      {"a journal that removes a file outside",
       [&](const ScopedTempDir& d) { d.write("set/S.volumes.journal", journal_head + "REMOVE ../outside/victim\n"); },
       "S.volumes.journal: line 2: 'REMOVE ../outside/victim' removes no volume's file of the set S: not acted on"},
      {"a journal that renames files outside",
       [&](const ScopedTempDir& d) {
         // Both names lie outside the set, and outside/passwd really exists, so the rename would
         // succeed if it were carried out.
         d.write("set/S.volumes.journal", journal_head + "RENAME ../outside/passwd ../outside/passwd.moved\n");
       },
       "S.volumes.journal: line 2: 'RENAME ../outside/passwd ../outside/passwd.moved' renames no temporary onto a "
       "file of the set S: not acted on"},
      {"a journal with an absolute path",
       [&](const ScopedTempDir& d) { d.write("set/S.volumes.journal", journal_head + "REMOVE " + victim + "\n"); },
       "S.volumes.journal: line 2: 'REMOVE " + victim + "' removes no volume's file of the set S: not acted on"},
      {"a journal that renames a temporary over a file outside",
       [&](const ScopedTempDir& d) {
         // The temporary is really there, which leaves the target outside the set as the thing to
         // refuse; a missing source cannot be what stops the rename.
         d.write("set/S1.TXT.tmp-abcdef", "x");
         d.write("set/S.volumes.journal", journal_head + "RENAME S1.TXT.tmp-abcdef ../outside/victim\n");
       },
       "S.volumes.journal: line 2: 'RENAME S1.TXT.tmp-abcdef ../outside/victim' renames no temporary onto a file of "
       "the set S: not acted on"},
      {"a journal that removes what is not a volume's file",
       [&](const ScopedTempDir& d) {
         d.write("set/T1.TXT", "another base's");
         d.write("set/S.volumes.journal", journal_head + "REMOVE S1.IDX\nREMOVE T1.TXT\n");
       },
       "S.volumes.journal: line 3: 'REMOVE T1.TXT' removes no volume's file of the set S: not acted on"},
      {"a journal of another form",
       [&](const ScopedTempDir& d) { d.write("set/S.volumes.journal", journal_head + "DELETE S1.IDX\n"); },
       "S.volumes.journal: line 2: 'DELETE S1.IDX' is not a line of a journal: not acted on"},
      {"a journal as a symbolic link",
       [&](const ScopedTempDir& d) {
         // The linked text has a proper head and an entry for the set's own volume, so the refusal
         // has to come from the link and not from what it says.
         d.write("outside/journal", journal_head + "REMOVE S1.IDX\n");
         // A relative target is resolved from the folder that holds the link, here set, so
         // ../outside/journal reaches the file just written.
         fs::create_symlink("../outside/journal", d.path() / "set/S.volumes.journal");
       },
       "S.volumes.journal: a symbolic link, not a journal: not acted on"},
      {"a journal as a named pipe", [&](const ScopedTempDir& d) { make_fifo(d, "set/S.volumes.journal"); },
       "S.volumes.journal: a named pipe, not a journal: not acted on"},
      {"a journal as a folder",
       [&](const ScopedTempDir& d) { fs::create_directory(d.path() / "set/S.volumes.journal"); },
       "S.volumes.journal: a folder, not a journal: not acted on"},
      {"a volume's own journal as a symbolic link",
       [&](const ScopedTempDir& d) {
         // A single volume's journal has another head than the set's, and pairs each extension
         // with the suffix of a temporary: TXT aaaaaa stands for a file ending in .TXT.tmp-aaaaaa.
         d.write("outside/journal", "quaridex-base replace\nTXT aaaaaa\nLST bbbbbb\nIDX cccccc\n");
         fs::create_symlink("../outside/journal", d.path() / "set/S1.journal");
       },
       "S1.journal: a symbolic link, not a journal: not acted on"},
      {"a listing that names another base",
       [&](const ScopedTempDir& d) {
         // The other base's three files exist, so the listing is refused for the name in it and
         // not because a volume's files cannot be found.
         for (const char* f : {"set/OTHER.TXT", "set/OTHER.LST", "set/OTHER.IDX"}) d.write(f, "not the set's");
         d.write("set/S.volumes", "OTHER 5\n");
       },
       "S.volumes: line 1: volume 'OTHER' where the set's volume S1 belongs: not acted on"},
      {"a listing that names a file outside",
       [&](const ScopedTempDir& d) { d.write("set/S.volumes", "S1 1\n../outside/victim 2\n"); },
       "S.volumes: line 2: volume '../outside/victim' where the set's volume S2 belongs: not acted on"},
      {"a listing that names a volume twice", [&](const ScopedTempDir& d) { d.write("set/S.volumes", "S1 1\nS1 1\n"); },
       "S.volumes: line 2: volume 'S1' where the set's volume S2 belongs: not acted on"},
      {"a listing of one volume more than a set holds",
       [&](const ScopedTempDir& d) {
         std::string listing;
         for (int k = 1; k <= kMostVolumesOfASet + 1; ++k) listing += "S" + std::to_string(k) + " 1\n";
         d.write("set/S.volumes", listing);
       },
       "S.volumes: line 100000: a volume past the 99,999 that a set holds at most: not acted on"},
      {"a listing as a symbolic link",
       [&](const ScopedTempDir& d) {
         // The build's own listing is moved and then linked back, so its contents stay right and
         // only its being a link can be refused.
         fs::rename(d.path() / "set/S.volumes", d.path() / "outside/S.volumes");
         fs::create_symlink("../outside/S.volumes", d.path() / "set/S.volumes");
       },
       "S.volumes: a symbolic link, not a listing of volumes: not acted on"},
      {"a listing as a named pipe",
       [&](const ScopedTempDir& d) {
         // The listing has to go first: mkfifo fails on a name that already exists, and the real
         // listing would stay in place.
         fs::remove(d.path() / "set/S.volumes");
         make_fifo(d, "set/S.volumes");
       },
       "S.volumes: a named pipe, not a listing of volumes: not acted on"},
      {"a lock as a symbolic link to a file outside",
       [&](const ScopedTempDir& d) {
         fs::remove(d.path() / "set/S.lock");
         // Creating or truncating the lock through this link would reach the victim; the
         // comparison of the outside folder shows whether its bytes, mode or owner changed.
         fs::create_symlink("../outside/victim", d.path() / "set/S.lock");
       },
       "S.lock: a symbolic link, not a lock file: not acted on"},
      {"a lock as a named pipe",
       [&](const ScopedTempDir& d) {
         fs::remove(d.path() / "set/S.lock");
         make_fifo(d, "set/S.lock");
       },
       "S.lock: a named pipe, not a lock file: not acted on"},
      {"a lock as a folder",
       [&](const ScopedTempDir& d) {
         fs::remove(d.path() / "set/S.lock");
         fs::create_directory(d.path() / "set/S.lock");
       },
       "S.lock: a folder, not a lock file: not acted on"},
  };
  for (const Plant& p : plants) {
    // Each plant starts from a new build, so nothing planted in an earlier round can cause or hide
    // this round's message.
    fresh_set();
    p.plant(dir_);
    // Both snapshots are taken after planting, because several plants write into the outside
    // folder or replace files of the set, and those changes are not the commands' doing.
    const auto outside_before = tree_of(outside_);
    const auto set_before = tree_of(set_);
    for (const std::string& command : kCommands) {
      const CommandRun r = run(command);
      EXPECT_EQ(r.status, 2) << p.what << ": " << command << ": " << r.err;
      // The message is searched for within standard error, so other text may stand around it; the
      // prefix ties the file name to the start of the tool's message.
      EXPECT_NE(r.err.find("quaridex-base: " + p.message), std::string::npos)
          << p.what << ": " << command << ": " << r.err;
      EXPECT_EQ(r.out, "") << p.what << ": " << command << ": the message is said once, on standard error";
    }
    EXPECT_EQ(tree_of(outside_), outside_before) << p.what;
    EXPECT_EQ(tree_of(set_), set_before) << p.what;
  }
}

// Files of another owner than the caller and the set's: only root can make them here.
TEST_F(HostileFiles, AFileOfAnotherOwnerIsNotActedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  constexpr uid_t kOther = 4242;
  // The message can name user 0 outright, since the test goes on only when it runs as root.
  const std::string tail =
      ": owned by user 4242, neither you (user 0): not acted on; remove it if it is not meant to be there";
  // The rows run parallel to owned below: plants[i] prepares the file that owned[i] then gives
  // away. The listing and the lock already come from the build, so their functions do nothing. A
  // row added here needs its path added there at the same index.
  const std::vector<Plant> plants = {
      {"a journal", [&](const ScopedTempDir& d) { d.write("set/S.volumes.journal", "quaridex-base volumes\n"); },
       "S.volumes.journal" + tail},
      {"a listing", [&](const ScopedTempDir&) {}, "S.volumes" + tail},
      {"a lock", [&](const ScopedTempDir&) {}, "S.lock" + tail},
  };
  const std::string owned[] = {"set/S.volumes.journal", "set/S.volumes", "set/S.lock"};
  for (std::size_t i = 0; i < plants.size(); ++i) {
    fresh_set();
    plants[i].plant(dir_);
    ASSERT_EQ(::chown(dir_.file(owned[i]).c_str(), kOther, kOther), 0);
    // Taken after the chown, as the snapshot includes each file's owner.
    const auto set_before = tree_of(set_);
    for (const std::string& command : kCommands) {
      const CommandRun r = run(command);
      // No build of the set's wrote another user's journal: a read goes on past it and says
      // so; a build, which would put its own in that place, refuses.
      if (i == 0 && command.rfind("build", 0) != 0) {
        EXPECT_EQ(r.status, command.rfind("keywords", 0) == 0 ? 1 : 0) << command << ": " << r.err;
        // Only the first line is compared, newline included. Without a newline, find gives npos,
        // adding 1 wraps to 0, and the empty result fails the comparison.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
                  "quaridex-base: S.volumes.journal: owned by user 4242, neither you (user 0): not a journal of a "
                  "build of the base's, passed over\n")
            << command;
        // Skips the refusal checks for reads past the foreign journal; the tree comparison after
        // the loop still covers them.
        continue;
      }
      EXPECT_EQ(r.status, 2) << plants[i].what << ": " << command << ": " << r.err;
      EXPECT_NE(r.err.find("quaridex-base: " + plants[i].message), std::string::npos)
          << plants[i].what << ": " << command << ": " << r.err;
    }
    EXPECT_EQ(tree_of(set_), set_before) << plants[i].what;
  }
}

// Two users of a shared folder: the owner, who builds a base B and a set S there, and another
// user, who plants a file where one of theirs belongs. Only root can act as both.
class SharedFolder : public ::testing::Test {
 protected:
  // Neither number needs an account on the machine: chown and setpriv take plain ids. They have to
  // differ from each other and from root, or the ownership rules under test would not apply.
  static constexpr uid_t kOwner = 65534;
  static constexpr uid_t kPlanter = 4242;

  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as two other users";
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
    ::chmod(dir_.path().c_str(), 0755);
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "alpha beta gamma line " + std::to_string(i) + "\n";
    ::chmod(dir_.write("a.txt", text + "omega\n").c_str(), 0644);
  }

  // The folder made anew, `mode` its permissions, with the owner's B and S in it.
  void fresh_folder(mode_t mode) {
    fs::remove_all(shared_);
    fs::create_directory(shared_);
    // The permissions are set by chmod because create_directory takes no mode and the umask
    // narrows what it makes. The mode 01777 lets every user create files but adds the sticky bit;
    // 0777 leaves it out.
    ASSERT_EQ(::chmod(shared_.c_str(), mode), 0);
    // as_owner puts the binary before its arguments once, so the second build after && has to name
    // it again.
    const CommandRun built =
        as_owner("build -q ../a.txt B && " + std::string(kBinary) + " build -q --volumes ../a.txt S");
    // The binary may lie in a folder that kOwner cannot enter, which says nothing about the tool.
    // GTEST_SKIP returns from this helper only, so the caller has to test IsSkipped itself.
    if (built.status != 0 && built.err.find("Permission denied") != std::string::npos) {
      GTEST_SKIP() << "the test's binary cannot be run by another user here: " << built.err;
    }
    ASSERT_EQ(built.status, 0) << built.err;
  }

  // The other user's file `name`, with `bytes`, where the owner has none (or has removed theirs).
  // With `link`, a symbolic link to `bytes` instead.
  void plant(const std::string& name, const std::string& bytes, bool link = false) const {
    // Clears the owner's file if there is one, since a link cannot be made over an existing name.
    // For a name never built, such as C.lock, it does nothing.
    fs::remove(shared_ / name);
    const std::string path = (shared_ / name).string();
    if (link) {
      fs::create_symlink(bytes, path);
    } else {
      dir_.write("shared/" + name, bytes);
    }
    // lchown gives away the link itself; chown would follow it and hand a.txt to the planter
    // instead.
    ASSERT_EQ(::lchown(path.c_str(), kPlanter, kPlanter), 0);
  }

  // Runs the tool as kOwner, in the shared folder. Clearing the groups drops root's supplementary
  // ones, which could otherwise grant access the owner lacks. The command is quoted as a whole
  // because the outer shell passes it to the inner sh -c as one argument.
  CommandRun as_owner(const std::string& arguments) const {
    return testing::run_command(
        dir_, "cd " + shell_quoted(shared_.string()) + " && setpriv --reuid=" + std::to_string(kOwner) +
                  " --regid=" + std::to_string(kOwner) + " --clear-groups sh -c " +
                  shell_quoted("timeout 20 " + std::string(kBinary) + " " + arguments) + " </dev/null");
  }

  ScopedTempDir dir_;
  fs::path shared_ = dir_.path() / "shared";
};

// Reads pass over a foreign journal with a note, while builds refuse it; a foreign lock stops
// both. A foreign map of sources stops find --source and a build, is only noted by find --json,
// and counts as a fault in check. Output and errors are compared whole, so any change of wording
// has to be made here too.
TEST_F(SharedFolder, AFilePlantedByAnotherUserIsNamedWithItsOwnerAndTheWayOut) {
  // In a sticky folder a file can be removed by its owner, the folder's owner or root. The test,
  // as root, made the folder, so user 65534 is none of these, and the advice is another name or
  // folder rather than removal.
  const std::string sticky =
      "in this sticky folder only user 4242, root or the folder's owner can remove it: build under another name or "
      "in another folder\n";
  // Ends open, so that each case can append the advice that fits: the sticky text, or plain
  // removal where the folder has no sticky bit.
  const std::string refused = ": owned by user 4242, neither you (user 65534): not acted on; ";
  const std::string passed =
      ": owned by user 4242, neither you (user 65534): not a journal of a build of the "
      "base's, passed over\n";
  const std::string base_journal = "quaridex-base replace\nTXT aaaaaa\nLST bbbbbb\nIDX cccccc\n";
  struct Case {
    const char* what;
    mode_t folder;
    std::string planted;
    std::string bytes;
    std::string command;
    int status;
    std::string out;
    std::string err;
    bool link = false;  // the planted file a symbolic link to `bytes`
  };
  // fresh_folder builds only B and S, so the cases on C and D meet a planted file before any build
  // of that name. A count of 40 is alpha on 40 of the 41 lines. Only check reports its finding on
  // standard output, with standard error empty.
  const Case cases[] = {
      {"a base's journal, read", 01777, "B.journal", base_journal, "find B alpha --count", 0, "40\n",
       "quaridex-base: B.journal" + passed},
      {"a base's journal, built", 01777, "B.journal", base_journal, "build -q ../a.txt B", 2, "",
       "quaridex-base: B.journal" + refused + sticky},
      {"a set's journal, read", 01777, "S.volumes.journal", "quaridex-base volumes\nREMOVE S1.IDX\n", "words S", 0,
       "ALPHA              40\nBETA               40\nGAMMA              40\nLINE               40\nOMEGA              "
       " 1\n",
       "quaridex-base: S.volumes.journal" + passed},
      {"a set's journal, built", 01777, "S.volumes.journal", "quaridex-base volumes\nREMOVE S1.IDX\n",
       "build -q --volumes ../a.txt S", 2, "", "quaridex-base: S.volumes.journal" + refused + sticky},
      {"a volume's journal, read", 01777, "S1.journal", base_journal, "find S alpha --count", 0, "40\n",
       "quaridex-base: S1.journal" + passed},
      {"a map of source places, found", 01777, "B.sources", "quaridex-base sources\n", "find B alpha --source", 2, "",
       "quaridex-base: B.sources: owned by user 4242, neither you (user 65534): not read as the base's map of "
       "source places; " +
           sticky},
      {"a map of source places, found as JSON", 01777, "B.sources", "quaridex-base sources\n", "find B omega --json", 0,
       "{\"id\":1,\"line\":41,\"excerpt\":\"omega\",\"text\":\"omega\"}\n{\"total\":1,\"made\":{\"version\":"
       "\"" QUARIDEX_VERSION_TEXT "\",\"base\":\"B\",\"lines\":41,\"query\":\"OMEGA\",\"case_sensitive\":false}}\n",
       "quaridex-base: B.sources: owned by user 4242, neither you (user 65534): not read as the base's map of "
       "source places; " +
           sticky},
      {"a map of source places, checked", 01777, "B.sources", "quaridex-base sources\n", "check B", 1,
       "quaridex-base: B.sources: owned by user 4242, neither you (user 65534): not read as the base's map of "
       "source places; " +
           sticky + "B: 1 fault\n",
       ""},
      {"a map of source places, built", 01777, "B.sources", "quaridex-base sources\n", "build -q ../a.txt B", 2, "",
       "quaridex-base: B.sources" + refused + sticky},
      {"a map of source places before the first build", 01777, "C.sources", "quaridex-base sources\n",
       "build -q ../a.txt C", 2, "", "quaridex-base: C.sources" + refused + sticky},
      {"a lock file before the first build", 01777, "C.lock", "", "build -q ../a.txt C", 2, "",
       "quaridex-base: C.lock" + refused + sticky},
      {"a journal before the first build", 01777, "C.journal", base_journal, "build -q ../a.txt C", 2, "",
       "quaridex-base: C.journal" + refused + sticky},
      {"a set's journal before the first build", 01777, "D.volumes.journal", "quaridex-base volumes\n",
       "build -q --volumes ../a.txt D", 2, "", "quaridex-base: D.volumes.journal" + refused + sticky},
      {"a journal as a symbolic link, built", 01777, "B.journal", "../a.txt", "build -q ../a.txt B", 2, "",
       "quaridex-base: B.journal: a symbolic link, not a journal, owned by user 4242, neither you (user 65534): not "
       "acted on; " +
           sticky,
       true},
      {"a journal as a symbolic link, read", 01777, "B.journal", "../a.txt", "find B alpha --count", 0, "40\n",
       "quaridex-base: B.journal" + passed, true},
      {"a lock file, read", 01777, "B.lock", "", "find B alpha --count", 2, "",
       "quaridex-base: B.lock" + refused + sticky},
      {"a lock file, built", 01777, "B.lock", "", "build -q ../a.txt B", 2, "",
       "quaridex-base: B.lock" + refused + sticky},
      {"a set's lock file, built", 01777, "S.lock", "", "build -q --volumes ../a.txt S", 2, "",
       "quaridex-base: S.lock" + refused + sticky},
      {"a journal in a folder without the sticky bit, built", 0777, "B.journal", base_journal, "build -q ../a.txt B", 2,
       "", "quaridex-base: B.journal" + refused + "remove it if it is not meant to be there\n"},
      {"a journal in a folder without the sticky bit, read", 0777, "B.journal", base_journal, "find B alpha --count", 0,
       "40\n", "quaridex-base: B.journal" + passed},
  };
  for (const Case& c : cases) {
    fresh_folder(c.folder);
    // A skip raised inside fresh_folder does not end this test, and without this return the cases
    // would run against a base that was not built.
    if (::testing::Test::IsSkipped()) return;
    plant(c.planted, c.bytes, c.link);
    const auto before = tree_of(shared_);
    const CommandRun r = as_owner(c.command);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(tree_of(shared_), before) << c.what << ": the planted file and the base stay as they were";
  }
}

// A command that finds the lock held waits for it, and says so before it waits.
TEST_F(HostileFiles, AHeldLockIsWaitedForAndSaidBeforeTheWait) {
  // Reads only: the message expected below speaks of waiting for a build to finish.
  const std::vector<std::string> commands = {
      "find S alpha --count", "words S", "check S", "plot S alpha --width 10", "collocates S alpha", "keywords S S",
      "clusters S 2 --min 1"};
  // The process name is taken from the kernel, which may shorten it, and not from the program's
  // path. The file ends in a newline, which has to go before the name is set into the expected
  // line.
  std::string command_name = testing::read_file("/proc/self/comm");
  if (!command_name.empty() && command_name.back() == '\n') command_name.pop_back();
  const std::string this_process =
      "process " + std::to_string(::getpid()) + " (" + command_name + ") of user " + std::to_string(::geteuid());
  for (const std::string& command : commands) {
    // The lock file must already exist, as no O_CREAT is given. O_CLOEXEC matters: an flock
    // belongs to the open file description, so a child that inherited this descriptor would keep
    // the lock held after the close below.
    const int fd = ::open((set_ / "S.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    std::vector<std::string> arguments;
    std::string word;
    // Splits the command at blanks; the blank added at the end flushes the last word. "plot S
    // alpha --width 10" becomes five arguments, with S replaced by its full path because the tool
    // is not started from the set's folder here.
    for (const char c : command + " ") {
      if (c != ' ') {
        word += c;
      } else if (!word.empty()) {
        arguments.push_back(word == "S" ? (set_ / "S").string() : word);
        word.clear();
      }
    }
    // The tool runs alongside the test, so its line can be read while the lock is still held. The
    // order is fixed: start, read the line, close the lock, then wait for the end; waiting before
    // the close would leave each side waiting for the other.
    testing_process::ToolProcess p = testing_process::start_tool(arguments);
    // The wait names who holds the lock: this test's own process.
    EXPECT_EQ(testing_process::read_error_line(p), "quaridex-base: " + (set_ / "S").string() +
                                                       ": waiting for a build of it to finish: " + this_process +
                                                       " holds " + (set_ / "S.lock").string())
        << command;
    ::close(fd);
    const testing_process::Ending end = testing_process::wait_for_end(p);
    // The set against itself has no keyword.
    EXPECT_EQ(end.exit_status, command.rfind("keywords", 0) == 0 ? 1 : 0) << command << ": " << end.err;
  }
}

// The limit itself: a listing of as many volumes as a build makes at most is read, and one
// line more is refused, whatever that line says.
TEST(VolumeListing, TheMostVolumesABuildMakesAreReadAndOneMoreIsRefused) {
  static_assert(kMostVolumesOfASet == kLargestVolumes, "a build stops where a listing is refused");
  std::string listing;
  // Each volume gets its own number as its second field, so the last one shows that the field is
  // read into source_line: S99999 gives 99999.
  for (int k = 1; k <= kMostVolumesOfASet; ++k) listing += "S" + std::to_string(k) + " " + std::to_string(k) + "\n";
  std::vector<Volume> volumes;
  std::string error;
  ASSERT_TRUE(parse_volume_listing(listing, "S.volumes", "", volumes, error)) << error;
  EXPECT_EQ(volumes.size(), 99999u);
  EXPECT_EQ(volumes.back().name, "S99999");
  EXPECT_EQ(volumes.back().source_line, 99999);
  struct Case {
    const char* what;
    std::string after;
  };
  const Case cases[] = {
      {"the next volume", "S100000 1\n"},
      {"a volume named again", "S1 1\n"},
      {"a line of no form", "anything\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_volume_listing(listing + "# a comment\n" + c.after, "S.volumes", "", volumes, error)) << c.what;
    EXPECT_EQ(error,
              "quaridex-base: S.volumes: line 100001: a volume past the 99,999 that a set holds at most: not "
              "acted on")
        << c.what;
  }
}

// A set of more volumes than four digits number, of one small volume's files linked under
// each volume's name: every command reads them all, in order, and names the last one as it
// names the first. Its descriptors (four a volume) pass what the tests' processes are given,
// so the read holds the set still instead of holding its files, where it must.
TEST(VolumeListing, ASetPastFourDigitsOfVolumesIsReadToItsLastVolume) {
  constexpr int kVolumes = 10001;
  ScopedTempDir dir;
  const std::string set = dir.file("T");
  const CommandRun built =
      testing::run_command(dir, shell_quoted(kBinary) + " build --volumes -q " +
                                    shell_quoted(dir.write("t.txt", "alpha beta\nalpha\n")) + " " + shell_quoted(set));
  ASSERT_EQ(built.status, 0) << built.err;
  const auto run = [&](const std::string& arguments) {
    return testing::run_command(dir, shell_quoted(kBinary) + " " + arguments);
  };
  // The one-volume answers are taken now, while the listing still holds T1 alone; they are what
  // the large set's answers are scaled from.
  const CommandRun one_count = run("find " + shell_quoted(set) + " alpha --count");
  const CommandRun one_words = run("words " + shell_quoted(set));
  ASSERT_EQ(one_count.status, 0) << one_count.err;
  ASSERT_EQ(one_words.status, 0) << one_words.err;

  std::vector<std::string> first_files;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string f = e.path().filename().string();
    // The dot in the prefix keeps out T.volumes and T.lock. A journal is left out as it describes
    // a replace and is not part of a volume's contents.
    if (f.rfind("T1.", 0) == 0 && f != "T1.journal") first_files.push_back(f);
  }
  ASSERT_GE(first_files.size(), 3u);
  std::string listing;
  for (int k = 1; k <= kVolumes; ++k) {
    const std::string label = "T" + std::to_string(k);
    listing += label + " 1\n";
    // T1 needs its line in the listing but no links, as its files are already there and linking
    // them onto themselves would fail.
    if (k == 1) continue;
    // Dropping the first two characters leaves the extension: T1.TXT gives .TXT, and for k = 2 the
    // link T2.TXT. Hard links share one file's data, so ten thousand volumes take up directory
    // entries and no further copies.
    for (const std::string& f : first_files) fs::create_hard_link(dir.path() / f, dir.path() / (label + f.substr(2)));
  }
  // Replaces the build's listing of one volume, once every file it names is in place.
  dir.write("T.volumes", listing);

  // Counts are the one volume's times the volumes, every one of them read (the columns
  // widen with the counts, so a run of blanks reads as one).
  const auto fields = [](const std::string& out) {
    std::string one;
    for (const char c : out) {
      if (c != ' ' || one.empty() || one.back() != ' ') one += c;
    }
    return one;
  };
  // Multiplies every run of digits by the number of volumes and copies the rest: "2" for alpha
  // becomes "20002". This works because the text's words hold no digits, so each number in the two
  // outputs is a count.
  const auto times_volumes = [&](const std::string& out) {
    std::string scaled;
    for (std::size_t i = 0; i < out.size();) {
      if (out[i] < '0' || out[i] > '9') {
        scaled += out[i++];
        continue;
      }
      const std::size_t end = out.find_first_not_of("0123456789", i);
      scaled += std::to_string(std::stoll(out.substr(i, end - i)) * kVolumes);
      // A number that ends the text gives npos, which would be no usable index, so the loop is
      // moved to the end instead.
      i = end == std::string::npos ? out.size() : end;
    }
    return scaled;
  };
  const CommandRun count = run("find " + shell_quoted(set) + " alpha --count");
  EXPECT_EQ(count.status, 0) << count.err;
  EXPECT_EQ(count.out, times_volumes(one_count.out));
  const CommandRun words = run("words " + shell_quoted(set));
  EXPECT_EQ(words.status, 0) << words.err;
  EXPECT_EQ(fields(words.out), fields(times_volumes(one_words.out)));

  // A row of each volume, the last of the last volume.
  const CommandRun rows = run("find " + shell_quoted(set) + " beta --raw");
  EXPECT_EQ(rows.status, 0) << rows.err;
  const std::vector<std::string> lines = testing::lines_of(rows.out);
  // beta stands on one line of the small text, so each volume gives exactly one row.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kVolumes));
  // The colon makes the match exact: T10001:1 does not contain T1:1, so a first row from a later
  // volume would not pass.
  EXPECT_NE(lines.front().find("T1:1"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("T10001:1"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace quaridex::tools
