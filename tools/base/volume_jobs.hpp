#pragma once
// The volumes of a set worked on by several threads at once. Each job works on one volume and
// keeps what it found in that volume's own place, so that what a command prints follows the
// volumes' order whatever order the jobs end in: the output is the same for any number of jobs.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quaridex::tools {

inline constexpr int kMostJobs = 64;

// The cores the machine offers, 1 to kMostJobs.
int default_jobs();

// A number of jobs from the command line: 1 to kMostJobs.
bool read_jobs(const std::string& text, int& jobs);

// Runs job(v) for v = 0 .. count - 1, at most `jobs` at a time, and returns when all have
// ended. Running out of memory in a job ends the whole command as it would with one job.
// Where fewer threads can be had than asked for, the volumes are shared out among those
// there are, down to the calling thread alone (threads.hpp).
void run_volume_jobs(std::size_t count, int jobs, const std::function<void(std::size_t)>& job);

// The threads run_volume_jobs runs for `count` volumes and `jobs` jobs.
std::size_t volume_job_threads(std::size_t count, int jobs);

// The same, each job told which thread runs it (0 to volume_job_threads - 1), for work that
// each thread sums into a place of its own as it goes from volume to volume.
void run_volume_jobs_on_threads(std::size_t count, int jobs,
                                const std::function<void(std::size_t v, std::size_t thread)>& job);

// What a command does with one volume of a set whose rows are numbered on through the set.
struct NumberedVolumeJob {
  // Finds volume v's rows and returns how many there are. `rows_before` points to the rows
  // of every volume before it where those are known by then (always for the first volume,
  // and for every volume with one job), null otherwise; where it is given the rows may be
  // made at once, numbered on from there.
  std::function<std::int64_t(std::size_t v, const std::int64_t* rows_before)> count;
  // Makes volume v's rows, numbered on from `rows_before`, where count was not given them.
  std::function<void(std::size_t v, std::int64_t rows_before)> make;
  // On the calling thread, in the volumes' order: hands volume v's rows on; false stops the
  // run there, and no volume after it is made.
  std::function<bool(std::size_t v)> take;
  // Where above 0: the run starts on the calling thread alone, and after each volume it has
  // taken there it starts the threads the rows still to come are worth (threads_for_rows),
  // once that is more than one. A few rows over many volumes are made faster by one thread
  // than by many opening their volumes at once.
  std::int64_t rows_a_thread = 0;
  std::int64_t rows_a_volume = 0;
};

// The threads, 1 to `jobs`, that the volumes of a run after the first `done` of `count` are
// worth, the rows to come reckoned from the `rows` of those done: one for each
// `rows_a_thread` of them, at most one for each volume left, and one alone while the
// volumes done have fewer than `rows_a_volume` rows each (where opening volumes side by side
// costs more than the rows gain). REQUIRES: done >= 1.
std::size_t threads_for_rows(std::int64_t rows, std::size_t done, std::size_t count, int jobs,
                             std::int64_t rows_a_thread, std::int64_t rows_a_volume);

// Runs `job` over volumes 0 .. count - 1, up to `jobs` of them at once, each counted and made
// on a thread of its own and taken on the calling thread in order. A volume is made once the
// rows of every volume before it are counted; at most twice `jobs` volumes are being worked
// on or waiting to be taken, so what waits stays bounded however many volumes there are.
// Where no thread can be had the calling thread does it all, volume after volume: the same
// calls with the same numbers. An exception a volume's count or make lets out is thrown
// here, at that volume's turn to be taken, once the volumes before it are taken; one a take
// lets out is thrown here as it is, once the threads have ended.
void run_numbered_volume_jobs(std::size_t count, int jobs, const NumberedVolumeJob& job);

}  // namespace quaridex::tools
