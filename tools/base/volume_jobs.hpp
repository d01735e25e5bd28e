#pragma once
// The volumes of a set worked on by several threads at once. Each job works on one volume and
// keeps what it found in that volume's own place, so that what a command prints follows the
// volumes' order whatever order the jobs end in: the output is the same for any number of jobs.
#include <cstddef>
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

}  // namespace quaridex::tools
