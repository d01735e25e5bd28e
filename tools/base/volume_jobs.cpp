#include "tools/base/volume_jobs.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace quaridex::tools {

int default_jobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostJobs);
}

bool read_jobs(const std::string& text, int& jobs) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(text);
  if (n < 1 || n > kMostJobs) return false;
  jobs = n;
  return true;
}

void run_volume_jobs(std::size_t count, int jobs, const std::function<void(std::size_t)>& job) {
  const std::size_t threads = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(jobs, 1)));
  if (threads <= 1) {
    for (std::size_t v = 0; v < count; ++v) job(v);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t v = next++; v < count; v = next++) {
      try {
        job(v);
      } catch (...) {
        const std::lock_guard<std::mutex> held(failure_lock);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  std::vector<std::thread> running;
  running.reserve(threads - 1);
  for (std::size_t t = 1; t < threads; ++t) running.emplace_back(work);
  work();
  for (std::thread& t : running) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace quaridex::tools
