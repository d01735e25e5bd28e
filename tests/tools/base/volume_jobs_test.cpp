#include "tools/base/volume_jobs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/threads.hpp"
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
  // The pairs include no volumes at all and far more jobs than volumes, where spare jobs must find
  // nothing to do.
  for (const int jobs : {1, 2, 3, 8, 64}) {
    for (const std::size_t count : {0u, 1u, 5u, 40u}) {
      std::vector<int> runs(count, 0);
      std::atomic<int> at_once{0}, most_at_once{0};
      run_volume_jobs(count, jobs, [&](std::size_t v) {
        const int now = ++at_once;
        // Raises the shared maximum without a lock. A failed exchange loads the current value into
        // seen, so the loop tries again or gives up: with now at 3, a stored 2 is replaced, but if
        // another thread has stored 4 meanwhile, the loop ends.
        for (int seen = most_at_once; now > seen && !most_at_once.compare_exchange_weak(seen, now);) {
        }
        // The counts are plain ints, which is sound as long as no two jobs get the same volume and
        // run_volume_jobs returns after its jobs are done.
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
    // An exception that leaves a thread's own function ends the program through std::terminate, so
    // with four jobs it has to be carried over to the calling thread. One job must behave the same
    // to the caller.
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
  // The accepted range is 1 to 64, and the whole text must be a decimal number: "08" is 8, not a
  // broken octal, and "4x" is refused rather than read as 4.
  for (const Case& c :
       {Case{"1", true, 1}, Case{"64", true, 64}, Case{"08", true, 8}, Case{"0", false, 0}, Case{"65", false, 0},
        Case{"", false, 0}, Case{"-2", false, 0}, Case{"4x", false, 0}, Case{"100", false, 0}}) {
    int jobs = 0;
    EXPECT_EQ(read_jobs(c.text, jobs), c.read) << c.text;
    // After a refusal the value left in jobs is not looked at, so callers should not rely on it.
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
  // The set must come out with at least three volumes, since the end of this test renames the
  // index of the third.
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
    // Two empty outputs would be equal as well, so the yardstick must hold something before the
    // others are compared with it.
    ASSERT_FALSE(alone.out.empty());
    for (const std::string jobs : {"2", "3", "16"}) {
      std::vector<std::string> many = arguments;
      many.insert(many.end(), {"--jobs", jobs});
      const Outcome o = run(c.command, many);
      EXPECT_EQ(o.status, alone.status) << jobs;
      // Volumes may finish in any order, so equal bytes mean that results are put together in
      // volume order and not as they arrive.
      EXPECT_EQ(o.out, alone.out) << jobs << " jobs, " << (c.arguments.empty() ? "" : c.arguments.front());
      EXPECT_EQ(o.err, alone.err) << jobs;
    }
  }
  // A volume that cannot be read (a folder where its index belongs) is said as with one job,
  // after what the volumes before it say.
  const std::string third = name + "3.IDX";
  // The real index is moved aside and a folder takes its name. Reading a folder as a file fails
  // even for the superuser, which taking away read permission would not ensure.
  ASSERT_EQ(::rename(third.c_str(), (third + ".kept").c_str()), 0);
  ASSERT_EQ(::mkdir(third.c_str(), 0755), 0);
  const Outcome alone = run(run_words_command, {name, "--by-count", "--jobs", "1"});
  const Outcome many = run(run_words_command, {name, "--by-count", "--jobs", "8"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find(third), std::string::npos) << alone.err;
  EXPECT_EQ(many.status, 2);
  // With eight jobs, later volumes may be done before the third one fails; neither their results
  // nor their messages may show in what the user sees.
  EXPECT_EQ(many.err, alone.err);
  EXPECT_EQ(many.out, alone.out);
  ::rmdir(third.c_str());
  ::rename((third + ".kept").c_str(), third.c_str());
}

// ---- Volumes numbered on through a set ------------------------------------------------

constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
constexpr std::size_t kNoVolume = static_cast<std::size_t>(-1);

// The test's limit on the threads quaridex-base may start, for as long as it is held;
// kNoLimit leaves it to the system.
class ThreadLimit {
 public:
  explicit ThreadLimit(std::size_t threads) {
    if (threads != kNoLimit) ::setenv("QUARIDEX_BASE_TEST_THREADS", std::to_string(threads).c_str(), 1);
  }
  ~ThreadLimit() { ::unsetenv("QUARIDEX_BASE_TEST_THREADS"); }
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;
};

std::string limit_name(std::size_t limit) { return limit == kNoLimit ? "no limit" : std::to_string(limit); }

// The threads besides the calling one that work on a run's volumes at once under `limit`:
// none where a single job is wanted, which the calling thread does alone.
std::size_t working_threads(std::size_t count, int jobs, std::size_t limit) {
  const std::size_t wanted = volume_job_threads(count, jobs);
  return wanted <= 1 ? 0 : std::min(wanted, limit);
}

// Each volume's rows: uneven, and some volumes have none.
std::int64_t rows_of(std::size_t v) { return v % 4 == 1 ? 0 : static_cast<std::int64_t>((v * v * 7 + 3) % 13) + 1; }

std::int64_t rows_before_of(std::size_t v) {
  std::int64_t rows = 0;
  for (std::size_t before = 0; before < v; ++before) rows += rows_of(before);
  return rows;
}

// What volume v prints once its rows are numbered on from `rows_before`: their numbers.
std::string printed_of(std::size_t v, std::int64_t rows_before) {
  std::string text = std::to_string(v) + ":";
  for (std::int64_t r = 1; r <= rows_of(v); ++r) text += " " + std::to_string(rows_before + r);
  return text + "\n";
}

// What the first `taken` volumes print one after the other, as one job prints them.
std::string printed_in_turn(std::size_t taken) {
  std::string text;
  for (std::size_t v = 0; v < taken; ++v) text += printed_of(v, rows_before_of(v));
  return text;
}

// A place a call waits at until the test lets it on.
class Gate {
 public:
  void open() {
    const std::lock_guard<std::mutex> held(lock_);
    open_ = true;
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> held(lock_);
    opened_.wait(held, [&] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

// The threads other than the test's own that ran one of a job's calls and have not yet
// ended: a thread's mark goes when the thread ends, so none are left once they are joined.
std::atomic<int> helpers_running{0};

struct HelperMark {
  HelperMark() { ++helpers_running; }
  ~HelperMark() { --helpers_running; }
  HelperMark(const HelperMark&) = delete;
  HelperMark& operator=(const HelperMark&) = delete;
};

// What the job's calls were given and did for one volume.
struct VolumeLog {
  std::atomic<int> counts{0};
  std::atomic<int> makes{0};
  std::atomic<int> takes{0};
  bool given_rows_before = false;
  std::int64_t numbered_from = -1;  // where its rows were made, else -1
  std::string printed;
  bool worked_elsewhere = false;  // counted or made off the calling thread
};

// A set of volumes for run_numbered_volume_jobs, the ways its calls are held up or fail, and
// what they saw.
struct NumberedSet {
  explicit NumberedSet(std::size_t count) : volumes(count) {}

  const std::thread::id caller = std::this_thread::get_id();
  std::vector<VolumeLog> volumes;

  // The count of `slow` waits at `gate` until the count of `opens_gate` has ended, or
  // until the run is told to stop.
  std::size_t slow = kNoVolume;
  std::size_t opens_gate = kNoVolume;
  Gate gate;
  std::size_t count_fails = kNoVolume;
  std::size_t make_fails = kNoVolume;
  std::size_t take_stops = kNoVolume;
  std::size_t take_fails = kNoVolume;
  // The take of the first volume waits until this many volumes are counted, as a slow
  // writer holds the run up while the threads go on.
  std::size_t first_take_waits_for = 0;

  std::mutex counted_lock;
  std::condition_variable counted_changed;
  std::size_t counted = 0;

  std::atomic<std::size_t> counted_not_taken{0};
  std::atomic<std::size_t> most_counted_not_taken{0};

  // Kept by take, on the calling thread alone.
  std::vector<std::size_t> taken;
  std::string output;
  bool taken_elsewhere = false;
  bool taken_unmade = false;
};

void note_thread(NumberedSet& set, std::size_t v) {
  if (std::this_thread::get_id() == set.caller) return;
  thread_local const HelperMark mark;
  set.volumes[v].worked_elsewhere = true;
}

void make_rows(NumberedSet& set, std::size_t v, std::int64_t rows_before) {
  VolumeLog& volume = set.volumes[v];
  volume.numbered_from = rows_before;
  volume.printed = printed_of(v, rows_before);
}

NumberedVolumeJob job_of(NumberedSet& set) {
  NumberedVolumeJob job;
  job.count = [&set](std::size_t v, const std::int64_t* rows_before) {
    note_thread(set, v);
    const std::size_t now = ++set.counted_not_taken;
    for (std::size_t seen = set.most_counted_not_taken;
         now > seen && !set.most_counted_not_taken.compare_exchange_weak(seen, now);) {
    }
    VolumeLog& volume = set.volumes[v];
    ++volume.counts;
    volume.given_rows_before = rows_before != nullptr;
    if (v == set.slow) set.gate.wait();
    if (v == set.count_fails) throw std::runtime_error("count of " + std::to_string(v));
    if (rows_before != nullptr) make_rows(set, v, *rows_before);
    if (v == set.opens_gate) set.gate.open();
    const std::lock_guard<std::mutex> held(set.counted_lock);
    ++set.counted;
    set.counted_changed.notify_all();
    return rows_of(v);
  };
  job.make = [&set](std::size_t v, std::int64_t rows_before) {
    note_thread(set, v);
    ++set.volumes[v].makes;
    if (v == set.make_fails) throw std::runtime_error("make of " + std::to_string(v));
    make_rows(set, v, rows_before);
  };
  job.take = [&set](std::size_t v) {
    if (std::this_thread::get_id() != set.caller) set.taken_elsewhere = true;
    if (v == 0 && set.first_take_waits_for > 0) {
      std::unique_lock<std::mutex> held(set.counted_lock);
      set.counted_changed.wait(held, [&] { return set.counted >= set.first_take_waits_for; });
    }
    --set.counted_not_taken;
    VolumeLog& volume = set.volumes[v];
    ++volume.takes;
    if (volume.numbered_from < 0) set.taken_unmade = true;
    set.taken.push_back(v);
    set.output += volume.printed;
    if (v == set.take_stops || v == set.take_fails) set.gate.open();
    if (v == set.take_fails) throw std::bad_alloc();
    return v != set.take_stops;
  };
  return job;
}

// What holds for a run that took the first `taken` volumes of `set` and has returned: each
// taken once, in order, on the calling thread, once made, numbered on from the rows before
// it; no volume worked on twice or numbered wrongly, taken or not; no thread left running.
void expect_taken_in_turn(const NumberedSet& set, std::size_t taken, std::size_t limit, const std::string& title) {
  std::vector<std::size_t> in_turn(taken);
  for (std::size_t v = 0; v < taken; ++v) in_turn[v] = v;
  EXPECT_EQ(set.taken, in_turn) << title;
  EXPECT_EQ(set.output, printed_in_turn(taken)) << title;
  EXPECT_FALSE(set.taken_elsewhere) << title;
  EXPECT_FALSE(set.taken_unmade) << title;
  for (std::size_t v = 0; v < set.volumes.size(); ++v) {
    const VolumeLog& volume = set.volumes[v];
    const std::string which = title + ", volume " + std::to_string(v);
    EXPECT_EQ(volume.takes.load(), v < taken ? 1 : 0) << which;
    EXPECT_LE(volume.counts.load(), 1) << which;
    if (v < taken) {
      EXPECT_EQ(volume.counts.load(), 1) << which;
    }
    EXPECT_LE(volume.makes.load(), volume.given_rows_before ? 0 : 1) << which;
    if (volume.numbered_from >= 0) {
      EXPECT_EQ(volume.numbered_from, rows_before_of(v)) << which;
    }
    if (v < taken) {
      EXPECT_EQ(volume.makes.load(), volume.given_rows_before ? 0 : 1) << which;
    }
    if (v == 0 && volume.counts.load() > 0) {
      EXPECT_TRUE(volume.given_rows_before) << which;
    }
    if (limit == 0) {
      EXPECT_FALSE(volume.worked_elsewhere) << which << ": no thread could be had";
    }
  }
  EXPECT_EQ(helpers_running.load(), 0) << title << ": every thread that worked is joined";
  if (limit != kNoLimit) {
    EXPECT_EQ(run_on_threads(limit + 1, [](std::size_t) {}), limit + 1) << title << ": every thread's place is back";
  }
}

// The volume held up in a run of `count`: one with volumes after it, a third of the way in.
std::size_t slow_volume(std::size_t count) { return std::min(count / 3, count - 2); }

TEST(NumberedVolumeJobs, EveryVolumeIsNumberedOnFromTheRowsBeforeItAndTakenInTurn) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kNoLimit}) {
    for (const int jobs : {1, 2, 3, 8, 16}) {
      for (const std::size_t count : {0u, 1u, 2u, 7u, 40u}) {
        const std::string title =
            std::to_string(count) + " volumes, " + std::to_string(jobs) + " jobs, threads " + limit_name(limit);
        NumberedSet set(count);
        // With two threads counting, a volume held in its count has the next counted
        // first, which then waits for its rows before to be known.
        const bool held_up = count >= 2 && working_threads(count, jobs, limit) >= 2;
        if (held_up) {
          set.slow = slow_volume(count);
          set.opens_gate = set.slow + 1;
        }
        {
          const ThreadLimit held(limit);
          run_numbered_volume_jobs(count, jobs, job_of(set));
        }
        expect_taken_in_turn(set, count, limit, title);
        EXPECT_LE(set.most_counted_not_taken.load(), 2 * static_cast<std::size_t>(jobs)) << title;
        for (std::size_t v = 0; v < count; ++v) {
          if (jobs == 1 || limit == 0) {
            EXPECT_TRUE(set.volumes[v].given_rows_before) << title << ", volume " << v << ": counted in turn";
          }
        }
        if (held_up) {
          const VolumeLog& next = set.volumes[set.slow + 1];
          EXPECT_FALSE(next.given_rows_before) << title << ": counted before the volume held up";
          EXPECT_EQ(next.makes.load(), 1) << title;
        }
      }
    }
  }
}

TEST(NumberedVolumeJobs, ThreadsForTheRowsToCome) {
  struct Case {
    std::int64_t rows;
    std::size_t done;
    std::size_t count;
    int jobs;
    std::size_t threads;
  };
  // 100 rows a thread, 10 a volume.
  const Case cases[] = {
      {0, 1, 500, 16, 1},                     // an absent word: the calling thread alone
      {9, 1, 500, 16, 1},                     // fewer rows a volume than opening volumes side by side costs
      {90, 10, 500, 16, 1},                   // the same, over the volumes done
      {10, 1, 500, 16, 16},                   // enough a volume, and 4,990 rows to come: every job
      {10, 1, 31, 16, 3},                     // 300 rows to come: three threads' worth
      {10, 1, 20, 16, 1},                     // 190: under two threads' worth
      {1000, 1, 4, 16, 3},                    // never more threads than volumes left
      {1000, 1, 4, 2, 2},                     // nor than jobs
      {1000, 4, 4, 16, 1},                    // none left
      {1000000, 1, 500, 64, 64},              // the most jobs
      {std::int64_t{1} << 62, 1, 500, 8, 8},  // rows past what their product could hold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threads_for_rows(c.rows, c.done, c.count, c.jobs, 100, 10), c.threads)
        << c.rows << " rows in " << c.done << " of " << c.count << " volumes, " << c.jobs << " jobs";
  }
  EXPECT_EQ(threads_for_rows(1000000, 1, 500, 16, 0, 0), 1u) << "a run not sized to its rows";
}

// A run sized to its rows starts on the calling thread, and starts threads for the volumes
// after once the rows are worth them, numbering and taking them as a run with its threads
// from the start does.
TEST(NumberedVolumeJobs, ARunSizedToItsRowsStartsThreadsOnlyWhenTheRowsAreWorthThem) {
  constexpr std::size_t kCount = 40;
  for (const std::size_t limit : {std::size_t{0}, std::size_t{2}, kNoLimit}) {
    for (const int jobs : {1, 3, 8}) {
      for (const bool worth : {false, true}) {
        const std::string title = std::to_string(jobs) + " jobs, threads " + limit_name(limit) +
                                  (worth ? ", rows worth threads" : ", rows not worth threads");
        NumberedSet set(kCount);
        NumberedVolumeJob job = job_of(set);
        // The first volume's 4 rows are worth a thread a row, or nothing at 100 a volume.
        job.rows_a_thread = 1;
        job.rows_a_volume = worth ? 1 : 100;
        {
          const ThreadLimit held(limit);
          run_numbered_volume_jobs(kCount, jobs, job);
        }
        expect_taken_in_turn(set, kCount, limit, title);
        EXPECT_FALSE(set.volumes[0].worked_elsewhere) << title << ": the first volume on the calling thread";
        bool any_elsewhere = false;
        for (const VolumeLog& volume : set.volumes) any_elsewhere = any_elsewhere || volume.worked_elsewhere;
        EXPECT_EQ(any_elsewhere, worth && jobs > 1 && limit > 0) << title;
        if (!any_elsewhere) {
          for (std::size_t v = 0; v < kCount; ++v) {
            EXPECT_TRUE(set.volumes[v].given_rows_before) << title << ", volume " << v << ": counted in turn";
          }
        }
      }
    }
  }
}

TEST(NumberedVolumeJobs, NoMoreThanTwiceTheJobsAreCountedAndNotYetTaken) {
  constexpr std::size_t kCount = 40;
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kNoLimit}) {
    for (const int jobs : {1, 2, 3, 8, 16}) {
      const std::string title = std::to_string(jobs) + " jobs, threads " + limit_name(limit);
      const std::size_t most = 2 * static_cast<std::size_t>(jobs);
      NumberedSet set(kCount);
      // The first take holds the run up until as many volumes are counted as may wait to be
      // taken, so that the threads are free to go further if nothing stops them.
      if (working_threads(kCount, jobs, limit) >= 1) set.first_take_waits_for = std::min(kCount, most);
      {
        const ThreadLimit held(limit);
        run_numbered_volume_jobs(kCount, jobs, job_of(set));
      }
      expect_taken_in_turn(set, kCount, limit, title);
      EXPECT_LE(set.most_counted_not_taken.load(), most) << title;
    }
  }
}

TEST(NumberedVolumeJobs, ATakeThatStopsOrFailsEndsTheRunThere) {
  struct Case {
    std::size_t count;
    std::size_t at;
    bool fails;  // lets out std::bad_alloc rather than saying stop
  };
  const std::vector<Case> cases = {{12, 0, false}, {12, 4, false}, {12, 11, false}, {40, 3, false},
                                   {12, 0, true},  {12, 4, true},  {12, 11, true},  {40, 3, true}};
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kNoLimit}) {
    for (const int jobs : {1, 2, 3, 8}) {
      for (const Case& c : cases) {
        const std::string title = std::to_string(c.count) + " volumes, " + (c.fails ? "fails" : "stops") + " at " +
                                  std::to_string(c.at) + ", " + std::to_string(jobs) + " jobs, threads " +
                                  limit_name(limit);
        NumberedSet set(c.count);
        (c.fails ? set.take_fails : set.take_stops) = c.at;
        // The volume after it is held in its count until the run is told to stop, with
        // the volumes after that waiting for its rows.
        if (c.at + 1 < c.count) set.slow = c.at + 1;
        bool ran_out = false;
        {
          const ThreadLimit held(limit);
          try {
            run_numbered_volume_jobs(c.count, jobs, job_of(set));
          } catch (const std::bad_alloc&) {
            ran_out = true;
          }
        }
        EXPECT_EQ(ran_out, c.fails) << title;
        expect_taken_in_turn(set, c.at + 1, limit, title);
      }
    }
  }
}

TEST(NumberedVolumeJobs, WhatACountOrMakeLetsOutIsThrownAtThatVolumesTurn) {
  struct Case {
    std::size_t at;
    bool in_count;  // else in make
  };
  constexpr std::size_t kCount = 12;
  const std::vector<Case> cases = {{0, true}, {5, true}, {11, true}, {1, false}, {5, false}, {11, false}};
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kNoLimit}) {
    for (const int jobs : {1, 2, 3, 8}) {
      for (const Case& c : cases) {
        const std::string title = std::string(c.in_count ? "count" : "make") + " of " + std::to_string(c.at) +
                                  " fails, " + std::to_string(jobs) + " jobs, threads " + limit_name(limit);
        NumberedSet set(kCount);
        const bool two_at_once = working_threads(kCount, jobs, limit) >= 2;
        if (c.in_count) {
          set.count_fails = c.at;
          // The failing count ends only once the next volume is counted and waits for it.
          if (two_at_once && c.at + 1 < kCount) {
            set.slow = c.at;
            set.opens_gate = c.at + 1;
          }
        } else {
          set.make_fails = c.at;
          // A volume is made only where it is counted before the rows before it are known.
          if (two_at_once) {
            set.slow = c.at - 1;
            set.opens_gate = c.at;
          }
        }
        std::string thrown;
        {
          const ThreadLimit held(limit);
          try {
            run_numbered_volume_jobs(kCount, jobs, job_of(set));
          } catch (const std::runtime_error& e) {
            thrown = e.what();
          }
        }
        const bool made_fail = set.volumes[c.at].makes.load() == 1;
        if (!c.in_count && two_at_once) {
          EXPECT_TRUE(made_fail) << title;
        }
        const bool fails = c.in_count || made_fail;
        EXPECT_EQ(thrown, fails ? (c.in_count ? "count of " : "make of ") + std::to_string(c.at) : "") << title;
        expect_taken_in_turn(set, fails ? c.at : kCount, limit, title);
      }
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
