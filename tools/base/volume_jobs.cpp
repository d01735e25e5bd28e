#include "tools/base/volume_jobs.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "tools/base/threads.hpp"
#include "tools/cli/options.hpp"

namespace quaridex::tools {

int default_jobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostJobs);
}

bool read_jobs(const std::string& text, int& jobs) {
  std::size_t n = 0;
  if (!read_count(text, n) || n < 1 || n > static_cast<std::size_t>(kMostJobs)) return false;
  jobs = static_cast<int>(n);
  return true;
}

std::size_t volume_job_threads(std::size_t count, int jobs) {
  return std::min<std::size_t>(count, static_cast<std::size_t>(std::max(jobs, 1)));
}

void run_volume_jobs(std::size_t count, int jobs, const std::function<void(std::size_t)>& job) {
  run_volume_jobs_on_threads(count, jobs, [&](std::size_t v, std::size_t) { job(v); });
}

void run_volume_jobs_on_threads(std::size_t count, int jobs,
                                const std::function<void(std::size_t v, std::size_t thread)>& job) {
  const std::size_t threads = volume_job_threads(count, jobs);
  if (threads <= 1) {
    for (std::size_t v = 0; v < count; ++v) job(v, 0);
    return;
  }
  // Each thread takes the next volume as it is free, so that fewer threads than asked for,
  // where no more can be had, read the same volumes into the same places.
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  run_on_threads(threads, [&](std::size_t thread) {
    for (std::size_t v = next++; v < count; v = next++) {
      try {
        job(v, thread);
      } catch (...) {
        const std::lock_guard<std::mutex> held(failure_lock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quaridex::tools
