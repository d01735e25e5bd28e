#include "tools/base/volume_jobs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using Outcome = testing::CommandOutcome;
using testing::Command;

Outcome run(Command command, const std::vector<std::string>& arguments) {
  return testing::run_command(command, arguments);
}

TEST(VolumeJobs, EveryVolumeOnceInItsOwnPlaceForAnyNumberOfJobs) {
  for (const int jobs : {1, 2, 3, 8, 64}) {
    for (const std::size_t count : {0u, 1u, 5u, 40u}) {
      std::vector<int> runs(count, 0);
      std::atomic<int> at_once{0}, most_at_once{0};
      run_volume_jobs(count, jobs, [&](std::size_t v) {
        const int now = ++at_once;
        for (int seen = most_at_once; now > seen && !most_at_once.compare_exchange_weak(seen, now);) {
        }
        ++runs[v];
        --at_once;
      });
      EXPECT_EQ(runs, std::vector<int>(count, 1)) << jobs << " jobs, " << count << " volumes";
      EXPECT_LE(most_at_once.load(), jobs) << jobs << " jobs, " << count << " volumes";
    }
  }
}

TEST(VolumeJobs, RunningOutOfMemoryInAJobEndsTheWhole) {
  for (const int jobs : {1, 4}) {
    EXPECT_THROW(run_volume_jobs(10, jobs,
                                 [](std::size_t v) {
                                   if (v == 6) throw std::bad_alloc();
                                 }),
                 std::bad_alloc)
        << jobs;
  }
}

TEST(VolumeJobs, ANumberOfJobsFromTheCommandLine) {
  struct Case {
    const char* text;
    bool read;
    int jobs;
  };
  for (const Case& c :
       {Case{"1", true, 1}, Case{"64", true, 64}, Case{"08", true, 8}, Case{"0", false, 0}, Case{"65", false, 0},
        Case{"", false, 0}, Case{"-2", false, 0}, Case{"4x", false, 0}, Case{"100", false, 0}}) {
    int jobs = 0;
    EXPECT_EQ(read_jobs(c.text, jobs), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(jobs, c.jobs) << c.text;
    }
  }
  EXPECT_GE(default_jobs(), 1);
  EXPECT_LE(default_jobs(), kMostJobs);
}

TEST(VolumeJobs, AnyNumberOfJobsGivesTheSameOutputByteForByte) {
  // A set of several volumes.
  testing::ScopedTempDir dir;
  const std::string name = dir.file("V");
  ASSERT_EQ(
      run(run_build_command, {"--volumes", "-q", dir.write("source.txt", testing::concordance_text(17, 52000)), name})
          .status,
      0);
  struct Case {
    Command command;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {run_collocates_command, {"zebra", "--top", "0"}},
      {run_collocates_command, {"the", "--span", "3L,2R", "--json"}},
      {run_collocates_command, {"l*", "--measure", "logdice"}},
      {run_words_command, {}},
      {run_words_command, {"--by-count", "--json"}},
      {run_words_command, {"l", "--by-count"}},
      {run_find_command, {"the"}},
      {run_find_command, {"lord | the", "--raw"}},
      {run_find_command, {"the ! and", "--count"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> one = arguments;
    one.insert(one.end(), {"--jobs", "1"});
    const Outcome alone = run(c.command, one);
    ASSERT_EQ(alone.status, 0) << c.arguments.size() << alone.err;
    ASSERT_FALSE(alone.out.empty());
    for (const std::string jobs : {"2", "3", "16"}) {
      std::vector<std::string> many = arguments;
      many.insert(many.end(), {"--jobs", jobs});
      const Outcome o = run(c.command, many);
      EXPECT_EQ(o.status, alone.status) << jobs;
      EXPECT_EQ(o.out, alone.out) << jobs << " jobs, " << (c.arguments.empty() ? "" : c.arguments.front());
      EXPECT_EQ(o.err, alone.err) << jobs;
    }
  }
  // A volume that cannot be read (a folder where its index belongs) is said as with one job,
  // after what the volumes before it say.
  const std::string third = name + "3.IDX";
  ASSERT_EQ(::rename(third.c_str(), (third + ".kept").c_str()), 0);
  ASSERT_EQ(::mkdir(third.c_str(), 0755), 0);
  const Outcome alone = run(run_words_command, {name, "--by-count", "--jobs", "1"});
  const Outcome many = run(run_words_command, {name, "--by-count", "--jobs", "8"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find(third), std::string::npos) << alone.err;
  EXPECT_EQ(many.status, 2);
  EXPECT_EQ(many.err, alone.err);
  EXPECT_EQ(many.out, alone.out);
  ::rmdir(third.c_str());
  ::rename((third + ".kept").c_str(), third.c_str());
}

}  // namespace
}  // namespace quaridex::tools
