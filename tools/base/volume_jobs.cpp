#include "tools/base/volume_jobs.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

namespace quaridex::tools {

namespace {

// The state a numbered run's threads share, under `lock`.
struct NumberedRun {
  NumberedRun(std::size_t count, std::size_t most_at_once)
      : rows(count, -1), rows_before(count), made(count, 0), window(most_at_once) {
    // Sized here rather than in the initializers, where clang-tidy takes a vector of
    // exception_ptr for an exception object made and never thrown.
    thrown.resize(count);
    if (count > 0) rows_before[0] = 0;
  }

  // Carries the rows before volume v on to the volumes after it that are counted.
  void number_on(std::size_t v) {
    for (; v + 1 < rows.size() && rows_before[v] && rows[v] >= 0 && !rows_before[v + 1]; ++v) {
      rows_before[v + 1] = *rows_before[v] + rows[v];
    }
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::int64_t> rows;                        // each volume's, once counted, else -1
  std::vector<std::optional<std::int64_t>> rows_before;  // the rows before each, once known
  std::vector<char> made;                                // counted and made, or failed
  std::vector<std::exception_ptr> thrown;                // what a volume's count or make let out
  std::size_t window;
  std::size_t next = 0;                                     // the next volume to work on
  std::size_t taken = 0;                                    // the volumes taken so far
  std::size_t first_failed = static_cast<std::size_t>(-1);  // no volume after it can be numbered
  bool stopping = false;
};

// Counts volume v and makes its rows; what it lets out is kept for v's turn to be taken.
void work_on_volume(NumberedRun& run, std::size_t v, const NumberedVolumeJob& job) {
  std::unique_lock<std::mutex> held(run.lock);
  const std::optional<std::int64_t> known = run.rows_before[v];
  held.unlock();
  std::exception_ptr failure;
  try {
    const std::int64_t rows = job.count(v, known ? &*known : nullptr);
    held.lock();
    run.rows[v] = rows;
    run.number_on(v);
    run.changed.notify_all();
    if (!known) {
      // Every volume before this one is counted or being counted: its rows before come.
      run.changed.wait(held, [&] { return run.stopping || run.first_failed < v || run.rows_before[v]; });
      if (run.rows_before[v] && !run.stopping) {
        const std::int64_t before = *run.rows_before[v];
        held.unlock();
        job.make(v, before);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!held.owns_lock()) held.lock();
  if (failure) {
    run.thrown[v] = failure;
    run.first_failed = std::min(run.first_failed, v);
  }
  run.made[v] = 1;
  run.changed.notify_all();
}

}  // namespace

void run_numbered_volume_jobs(std::size_t count, int jobs, const NumberedVolumeJob& job) {
  const std::size_t wanted = volume_job_threads(count, jobs);
  NumberedRun run(count, 2 * wanted);
  ThreadGroup workers;
  if (wanted > 1) {
    start_threads(workers, wanted, [&](std::size_t) {
      std::unique_lock<std::mutex> held(run.lock);
      for (;;) {
        run.changed.wait(held, [&] { return run.stopping || run.next >= count || run.next < run.taken + run.window; });
        if (run.stopping || run.next >= count) return;
        const std::size_t v = run.next++;
        held.unlock();
        work_on_volume(run, v, job);
        held.lock();
      }
    });
  }
  const bool alone = workers.size() == 0;
  std::exception_ptr failure;
  for (std::size_t v = 0; v < count; ++v) {
    std::unique_lock<std::mutex> held(run.lock);
    if (alone) {
      // No thread of its own: the volume is worked on here, in its turn.
      run.next = v + 1;
      held.unlock();
      work_on_volume(run, v, job);
      held.lock();
    }
    run.changed.wait(held, [&] { return run.made[v] != 0; });
    failure = run.thrown[v];
    held.unlock();
    bool going_on = false;
    if (!failure) {
      // What a take lets out (running out of memory as it writes) ends the run as a failing
      // volume does: the threads must be told to stop before they are joined, or those
      // waiting for room to go on would wait for ever.
      try {
        going_on = job.take(v);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    held.lock();
    run.taken = v + 1;
    if (!going_on) run.stopping = true;
    run.changed.notify_all();
    if (!going_on) break;
  }
  {
    const std::lock_guard<std::mutex> held(run.lock);
    run.stopping = true;
  }
  run.changed.notify_all();
  join_threads(workers);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quaridex::tools
