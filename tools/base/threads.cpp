#include "tools/base/threads.hpp"

#include <atomic>
#include <cstdlib>
#include <new>
#include <system_error>
#include <utility>

#include "tools/cli/options.hpp"

namespace quaridex::tools {

namespace {

// The threads started here and not yet joined, for the test's limit: counted to their join,
// not to the end of their work, so that whether a start is refused follows the order of the
// calling thread's starts and joins alone, never the threads' timing.
std::atomic<std::size_t> threads_running{0};

// Takes one place under the test's limit; false when the limit is reached. Without the
// variable (or with one that is no count) every place is there, and the system decides.
bool take_test_place() {
  const char* limit_text = std::getenv("QUARIDEX_BASE_TEST_THREADS");
  std::size_t limit = 0;
  if (limit_text == nullptr || !read_count(limit_text, limit)) {
    ++threads_running;
    return true;
  }
  for (std::size_t now = threads_running.load(); now < limit;) {
    if (threads_running.compare_exchange_weak(now, now + 1)) return true;
  }
  return false;
}

}  // namespace

ThreadGroup::~ThreadGroup() { join_all(); }

std::exception_ptr ThreadGroup::join_all() {
  for (std::thread& t : running_) {
    t.join();
    --threads_running;
  }
  running_.clear();
  const std::lock_guard<std::mutex> held(failing_);
  return std::exchange(failure_, nullptr);
}

std::size_t start_threads(ThreadGroup& group, std::size_t wanted, const std::function<void(std::size_t)>& work) {
  std::size_t started = 0;
  // Any of the steps of a start may find nothing left: the room in the list, the copy of the
  // work, the thread's own state and stack. None of them has begun any work when it fails.
  try {
    group.running_.reserve(group.running_.size() + wanted);
  } catch (const std::bad_alloc&) {
    return 0;
  } catch (const std::length_error&) {
    return 0;
  }
  for (; started < wanted; ++started) {
    if (!take_test_place()) break;
    try {
      const std::size_t index = group.running_.size();
      group.running_.emplace_back([&group, work, index] {
        try {
          work(index);
        } catch (...) {
          const std::lock_guard<std::mutex> held(group.failing_);
          if (!group.failure_) group.failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      --threads_running;
      break;
    } catch (const std::bad_alloc&) {
      --threads_running;
      break;
    }
  }
  return started;
}

void join_threads(ThreadGroup& group) {
  const std::exception_ptr failure = group.join_all();
  if (failure) std::rethrow_exception(failure);
}

std::size_t run_on_threads(std::size_t threads, const std::function<void(std::size_t thread)>& work) {
  ThreadGroup group;
  const std::size_t others = threads > 1 ? start_threads(group, threads - 1, [&](std::size_t i) { work(i + 1); }) : 0;
  // The calling thread's own failure comes after the others have ended, whose work may
  // still be using what the caller holds.
  std::exception_ptr own;
  try {
    work(0);
  } catch (...) {
    own = std::current_exception();
  }
  const std::exception_ptr theirs = group.join_all();
  if (own) std::rethrow_exception(own);
  if (theirs) std::rethrow_exception(theirs);
  return others + 1;
}

}  // namespace quaridex::tools
