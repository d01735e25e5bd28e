/*
 * Holds the thread helpers, and the commands that read or build sets of volumes, to one rule: the
 * number of threads may change who does the work but not what comes of it. The limit is an
 * environment variable that ThreadLimit sets for a scope, so it must be in place before the
 * threads under test are started. The helpers are tested first, for how places are counted and how
 * exceptions travel. A parameterised suite then compares each command's run without a limit to its
 * runs under limits 0 to 8, all on one shared set. The last test runs the tool as a process of its
 * own and cuts a mapped file short under it.
 */
#include "tools/base/threads.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using Outcome = testing::CommandOutcome;
using testing::Command;

// Both the highest limit tried and the number of runs asked for in the first test, so that its
// last round has more threads on offer than work.
constexpr std::size_t kMostLimit = 8;

// The test's limit on threads, for as long as it is held.
class ThreadLimit {
 public:
  // The environment belongs to the whole process, and setenv may not run beside threads that read
  // it, so make one of these only while no other thread is at work.
  explicit ThreadLimit(std::size_t threads) {
    ::setenv("QUARIDEX_BASE_TEST_THREADS", std::to_string(threads).c_str(), 1);
  }
  // Clears the variable and does not bring back an earlier value, so two limits must not overlap:
  // the end of the inner one would lift the outer one too.
  ~ThreadLimit() { ::unsetenv("QUARIDEX_BASE_TEST_THREADS"); }
  // A copy's end would clear the variable while the first was still held.
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;
};

TEST(Threads, AsManyStartAsTheLimitLetsAndTheCallingThreadDoesTheRest) {
  for (std::size_t limit = 0; limit <= kMostLimit; ++limit) {
    const ThreadLimit held(limit);
    std::vector<std::atomic<int>> runs(kMostLimit);
    const std::size_t threads = run_on_threads(kMostLimit, [&](std::size_t t) { ++runs[t]; });
    // The calling thread comes on top of the limit: a limit of 2 gives 3 runs, numbered 0 to 2,
    // and numbers 3 to 7 do not run. A limit of 0 leaves the calling thread alone, and a limit of
    // 8 is capped at the 8 runs asked for.
    EXPECT_EQ(threads, std::min(limit + 1, kMostLimit)) << limit;
    for (std::size_t t = 0; t < kMostLimit; ++t) EXPECT_EQ(runs[t].load(), t < threads ? 1 : 0) << limit << " " << t;
  }
}

TEST(Threads, AThreadHoldsItsPlaceUntilItIsJoined) {
  const ThreadLimit held(3);
  std::atomic<int> ran{0};
  const auto work = [&](std::size_t) { ++ran; };
  ThreadGroup first;
  EXPECT_EQ(start_threads(first, 2, work), 2u);
  ThreadGroup second;
  EXPECT_EQ(start_threads(second, 5, work), 1u) << "one place is left";
  // A place comes back when its thread is joined, not when its work ends; otherwise this count
  // would depend on how fast the threads happen to run.
  EXPECT_EQ(start_threads(second, 5, work), 0u) << "none is left, though the threads may have ended";
  join_threads(first);
  EXPECT_EQ(first.size(), 0u);
  EXPECT_EQ(start_threads(second, 5, work), 2u) << "the joined threads' places";
  join_threads(second);
  // 2 + 1 + 2 threads were started over the three calls that got any. Both groups are joined by
  // now, as they must be before the counter they refer to is read or goes away.
  EXPECT_EQ(ran.load(), 5);
  // Three started threads, the whole limit, and the calling thread.
  EXPECT_EQ(run_on_threads(4, work), 4u) << "every place is back";
}

TEST(Threads, WhatAThreadLetsOutIsThrownOnTheCallingThread) {
  ThreadGroup group;
  ASSERT_EQ(start_threads(group, 3,
                          [](std::size_t i) {
                            // An exception that leaves a std::thread ends the process, so the
                            // group has to catch it and keep it for the join.
                            if (i == 1) throw std::bad_alloc();
                          }),
            3u);
  EXPECT_THROW(join_threads(group), std::bad_alloc);
  EXPECT_NO_THROW(join_threads(group)) << "thrown once";
  // The first and the last number fail in turn, so the outcome must not depend on which of the
  // runs throws.
  for (const std::size_t failing : {0u, 2u}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(run_on_threads(3,
                                [&](std::size_t t) {
                                  ++ran;
                                  if (t == failing) throw std::runtime_error("failed");
                                }),
                 std::runtime_error)
        << failing;
    // Each run counts itself before it may throw, so the failing one is among the 3.
    EXPECT_EQ(ran.load(), 3) << "the others still ran to their end";
  }
}

TEST(Threads, VolumeJobsUnderAnyLimitReadEveryVolumeOnceOnTheThreadsThereAre) {
  for (std::size_t limit = 0; limit <= kMostLimit; ++limit) {
    const ThreadLimit held(limit);
    std::vector<std::atomic<int>> runs(40);
    std::atomic<std::size_t> highest_thread{0};
    run_volume_jobs_on_threads(runs.size(), 6, [&](std::size_t v, std::size_t thread) {
      ++runs[v];
      // Raises the shared maximum without a lock. A failed exchange loads the current value into
      // seen, so the loop ends once this thread's number is stored or one at least as high is
      // already there.
      for (std::size_t seen = highest_thread; thread > seen && !highest_thread.compare_exchange_weak(seen, thread);) {
      }
    });
    for (std::size_t v = 0; v < runs.size(); ++v) EXPECT_EQ(runs[v].load(), 1) << limit << " " << v;
    // Numbers start at 0, so a limit of 2 allows 0, 1 and 2. From a limit of 6 on, the 6 jobs
    // asked for are the tighter bound.
    EXPECT_LE(highest_thread.load(), limit) << "thread numbers stay within the threads started";
  }
}

// ---- Every set command under every limit says what it says without one ---------------

// Every file of the folder whose name starts with `prefix`, by name, with its bytes.
std::map<std::string, std::string> files_of(const std::string& folder, const std::string& prefix) {
  // Sorted by name, so two folders compare equal whatever order the directory gives its entries
  // in.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    if (name.rfind(prefix, 0) == 0) files[name] = testing::read_file(entry.path().string());
  }
  return files;
}

void remove_files_of(const std::string& folder, const std::string& prefix) {
  // The names are all gathered before the first file goes, so the folder is not changed while it
  // is being listed.
  for (const auto& [name, bytes] : files_of(folder, prefix)) std::filesystem::remove(folder + "/" + name);
}

struct SetCommand {
  const char* title;
  Command command;
  std::vector<std::string> arguments;  // SET, REFERENCE and SOURCE stand for the case's files
};

// The set V and the reference R are made once and shared by all the commands, so a command here
// must leave them as they are; what a build makes goes under N.
class SetCommandsUnderAThreadLimit : public ::testing::TestWithParam<SetCommand> {
 protected:
  static void SetUpTestSuite() {
    folder_ = new testing::ScopedTempDir();
    // Six volumes, more than the limits below let be read at once.
    source_ = folder_->write("source.txt", testing::concordance_text(17, 120000));
    const Outcome built = testing::run_command(run_build_command, {"--volumes", "-q", source_, folder_->file("V")});
    ASSERT_EQ(built.status, 0) << built.err;
    const Outcome reference = testing::run_command(
        run_build_command,
        {"-q", folder_->write("reference.txt", testing::concordance_text(5, 3000)), folder_->file("R")});
    ASSERT_EQ(reference.status, 0) << reference.err;
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static std::vector<std::string> arguments_of(const SetCommand& c) {
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
      arguments.push_back(a == "SET"         ? folder_->file("V")
                          : a == "REFERENCE" ? folder_->file("R")
                          : a == "SOURCE"    ? source_
                          : a == "NEW"       ? folder_->file("N")
                                             : a);
    }
    return arguments;
  }

  // The command's outcome, and for a build the files it made (then removed, so that each
  // build is the first of its set).
  static Outcome run(const SetCommand& c, std::map<std::string, std::string>& made) {
    Outcome o = testing::run_command(c.command, arguments_of(c));
    // Read before they are removed. No other file made in the folder starts with N, so the set,
    // the reference and their texts stay; for a command that builds nothing the map is empty.
    made = files_of(folder_->path().string(), "N");
    remove_files_of(folder_->path().string(), "N");
    return o;
  }

  static testing::ScopedTempDir* folder_;
  static std::string source_;
};

testing::ScopedTempDir* SetCommandsUnderAThreadLimit::folder_ = nullptr;
std::string SetCommandsUnderAThreadLimit::source_;

TEST_P(SetCommandsUnderAThreadLimit, GiveTheOutputMessagesAndStatusOfTheUnlimitedRun) {
  const SetCommand& c = GetParam();
  std::map<std::string, std::string> made_alone;
  // No limit is held here: this run is the measure for the nine that follow.
  const Outcome alone = run(c, made_alone);
  // A command that said nothing at all would match itself under every limit and prove nothing.
  ASSERT_FALSE(alone.out.empty() && alone.err.empty()) << c.title;
  if (c.command == run_build_command) {
    ASSERT_EQ(alone.status, 0) << alone.err;
    ASSERT_EQ(made_alone.count("N6.TXT"), 1u) << "a set of six volumes";
  }
  for (std::size_t limit = 0; limit <= kMostLimit; ++limit) {
    std::map<std::string, std::string> made;
    // Declared outside the block, so that the limit is lifted before the results are compared.
    Outcome o{};
    {
      const ThreadLimit held(limit);
      o = run(c, made);
    }
    EXPECT_EQ(o.status, alone.status) << c.title << ", " << limit << " threads";
    EXPECT_EQ(o.out, alone.out) << c.title << ", " << limit << " threads";
    EXPECT_EQ(o.err, alone.err) << c.title << ", " << limit << " threads";
    EXPECT_EQ(made, made_alone) << c.title << ", " << limit << " threads";
  }
}

// Eight jobs are more than the six volumes, so below that it is the thread limit that holds the
// work back. Each entry is compared only with its own unlimited run.
INSTANTIATE_TEST_SUITE_P(
    EverySetCommand, SetCommandsUnderAThreadLimit,
    ::testing::Values(
        SetCommand{"find", run_find_command, {"SET", "the", "--jobs", "8"}},
        SetCommand{"find --count", run_find_command, {"SET", "the ! and", "--count", "--jobs", "8"}},
        SetCommand{"find --json", run_find_command, {"SET", "lord | zebra", "--json", "--jobs", "8"}},
        SetCommand{"words", run_words_command, {"SET", "--by-count", "--jobs", "8"}},
        SetCommand{"collocates", run_collocates_command, {"SET", "the", "--jobs", "8"}},
        SetCommand{"keywords", run_keywords_command, {"SET", "REFERENCE"}},
        SetCommand{"plot", run_plot_command, {"SET", "the", "zebra", "--dispersion", "--jobs", "8"}},
        SetCommand{"build --volumes", run_build_command, {"--volumes", "--jobs", "8", "SOURCE", "NEW"}},
        SetCommand{"build --volumes --jobs 1", run_build_command, {"--volumes", "--jobs", "1", "SOURCE", "NEW"}}),
    [](const ::testing::TestParamInfo<SetCommand>& param) {
      std::string name;
      for (const char ch : std::string(param.param.title)) {
        // A test's name may hold only letters, digits and underscores, so "find --count" becomes
        // findcount; titles must still differ once the rest is dropped. The cast is needed because
        // isalnum is undefined for a negative char.
        if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
      }
      return name;
    });

// ---- The SIGBUS guard with several threads mapping ------------------------------------

// A volume cut short just after it is mapped, before it is read, while other jobs read the
// volumes beside it: the command is not ended by a signal and says what it says with one job.
TEST(Threads, AVolumeThatShrinksWhileJobsReadTheSetIsSaidAsWithOneJob) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("V");
  ASSERT_EQ(
      testing::run_command(run_build_command,
                           {"--volumes", "-q", dir.write("source.txt", testing::concordance_text(17, 52000)), name})
          .status,
      0);
  struct Case {
    std::vector<std::string> arguments;
    const char* shrinks;  // the file of volume 3 cut short
    bool said;            // whether the command says the file changed
  };
  // For words and collocates the same cut is expected to pass unnoticed: status 0 and no message
  // about the file.
  const std::vector<Case> cases = {
      {{"find", name, "the"}, "V3.TXT", true},
      {{"find", name, "the", "--count"}, "V3.IDX", true},
      {{"find", name, "lord | the", "--raw"}, "V3.IDX", true},
      {{"words", name, "--by-count"}, "V3.IDX", false},
      {{"collocates", name, "the"}, "V3.IDX", false},
      {{"plot", name, "the"}, "V3.IDX", true},
  };
  const long page = ::sysconf(_SC_PAGESIZE);
  for (const Case& c : cases) {
    const std::string shrinks = dir.file(c.shrinks);
    const std::string whole = testing::read_file(shrinks);
    // The file is cut to one page. Touching a mapped page that lies wholly past the new end raises
    // SIGBUS, so the file must have been several pages long for the cut to matter.
    ASSERT_GT(whole.size(), static_cast<std::size_t>(4 * page));
    testing_process::Ending one_job;
    // One job must come first: its ending is what the runs with 4 and 8 are compared with.
    for (const std::string jobs : {"1", "4", "8"}) {
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--jobs", jobs});
      testing_process::ToolProcess p = testing_process::start_tool(arguments, "mapped-V3");
      ASSERT_GT(p.pid, 0);
      // The first stop is the volume mapped by the job that reads it; the file is cut then.
      // A later one (the volume read again on the calling thread) only goes on.
      int stops = 0;
      int status = 0;
      for (;;) {
        // WUNTRACED makes waitpid return for a stop as well as for the end, so this loop sees each
        // stop and leaves only when the process is gone.
        ASSERT_EQ(::waitpid(p.pid, &status, WUNTRACED), p.pid);
        if (!WIFSTOPPED(status)) break;
        if (stops++ == 0) {
          EXPECT_EQ(::truncate(shrinks.c_str(), page), 0);
        }
        ::kill(p.pid, SIGCONT);
      }
      testing_process::Ending e;
      char buffer[4096];
      for (ssize_t got; (got = ::read(p.err, buffer, sizeof buffer)) > 0;) {
        e.err.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(p.err);
      ASSERT_TRUE(WIFEXITED(status)) << c.arguments.front() << ", " << jobs << " jobs: ended by signal "
                                     << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      e.exit_status = WEXITSTATUS(status);
      // Without a stop the file would not have been cut, and the run would show nothing.
      EXPECT_GE(stops, 1) << c.arguments.front() << " " << jobs;
      // Made whole again for the next run, which maps the same file and must find it sound until
      // its own cut.
      dir.write(c.shrinks, whole);
      if (jobs == "1") {
        one_job = e;
        const std::string message = "quaridex-base: " + shrinks + ": changed while it was read\n";
        EXPECT_EQ(one_job.err.find(message) != std::string::npos, c.said) << one_job.err;
        EXPECT_EQ(one_job.exit_status, c.said ? 2 : 0) << one_job.err;
      } else {
        EXPECT_EQ(e.exit_status, one_job.exit_status) << c.arguments.front() << ", " << jobs << " jobs";
        EXPECT_EQ(e.err, one_job.err) << c.arguments.front() << " " << c.arguments.back() << ", " << jobs << " jobs";
      }
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
