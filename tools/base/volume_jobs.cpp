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
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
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

std::size_t threads_for_rows(std::int64_t rows, std::size_t done, std::size_t count, int jobs,
                             std::int64_t rows_a_thread, std::int64_t rows_a_volume) {
  if (done == 0 || done >= count || rows_a_thread <= 0) return 1;
  const auto volumes_done = static_cast<std::int64_t>(done);
  if (rows < rows_a_volume * volumes_done) return 1;
  const std::size_t left = count - done;
  // Reckoned in a double: the rows of a large set times its volumes may pass 63 bits.
  const double to_come = static_cast<double>(rows) / static_cast<double>(volumes_done) * static_cast<double>(left);
  const double worth = to_come / static_cast<double>(rows_a_thread);
  const std::size_t most = std::min(left, static_cast<std::size_t>(std::max(jobs, 1)));
  if (worth >= static_cast<double>(most)) return most;
  return std::max<std::size_t>(1, static_cast<std::size_t>(worth));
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
  const auto worker = [&](std::size_t) {
    std::unique_lock<std::mutex> held(run.lock);
    for (;;) {
      run.changed.wait(held, [&] { return run.stopping || run.next >= count || run.next < run.taken + run.window; });
      if (run.stopping || run.next >= count) return;
      const std::size_t v = run.next++;
      held.unlock();
      work_on_volume(run, v, job);
      held.lock();
    }
  };
  const bool sized_to_rows = job.rows_a_thread > 0;
  if (wanted > 1 && !sized_to_rows) start_threads(workers, wanted, worker);
  bool alone = workers.size() == 0;
  std::int64_t rows_so_far = 0;  // of the volumes taken, while the run is alone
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
    if (alone && sized_to_rows && wanted > 1 && v + 1 < count) {
      rows_so_far += std::max<std::int64_t>(run.rows[v], 0);
      held.unlock();
      // The volumes after this one are taken up from run.next by the threads started here.
      const std::size_t threads =
          threads_for_rows(rows_so_far, v + 1, count, jobs, job.rows_a_thread, job.rows_a_volume);
      if (threads > 1) start_threads(workers, threads, worker);
      alone = workers.size() == 0;
    }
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
