#pragma once
// The one place quaridex-base starts threads. A thread the system will not give (a limit on
// a user's processes or tasks, an address space too small for its stack, no memory left) is
// no failure: the work meant for it is done by the threads that did start, down to the
// calling thread alone, so that a command says the same bytes under any such limit. Only a
// command whose calling thread itself cannot go on fails, and it fails as running out of
// memory does anywhere (std::bad_alloc, met in run_quaridex_base).
//
// For the project's tests only: QUARIDEX_BASE_TEST_THREADS=N lets no more than N threads
// started here be running at once, counted from their start to their join, as a limit on
// processes would; a start beyond that is refused as the system refuses one.
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quaridex::tools {

// Threads started together and joined together. They are joined, at the latest, when the
// group ends, so no thread outlives what it was given.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup();
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // The threads started in the group and not yet joined.
  std::size_t size() const { return running_.size(); }

 private:
  friend std::size_t start_threads(ThreadGroup& group, std::size_t wanted,
                                   const std::function<void(std::size_t)>& work);
  friend void join_threads(ThreadGroup& group);
  friend std::size_t run_on_threads(std::size_t threads, const std::function<void(std::size_t thread)>& work);
  // Joins them all; the first exception one of them let out, for join_threads to throw.
  std::exception_ptr join_all();

  std::vector<std::thread> running_;
  std::mutex failing_;
  std::exception_ptr failure_;  // the first a thread let out, under failing_
};

// Starts up to `wanted` more threads in `group`, the i-th thread started in the group (from 0,
// counting those started by earlier calls) running work(i). Returns how many started, which
// is fewer, down to none, where no more threads can be had: what the others would have done
// is then the caller's to do. `work` is copied; an exception it lets out ends only its
// thread, and join_threads throws it again.
std::size_t start_threads(ThreadGroup& group, std::size_t wanted, const std::function<void(std::size_t)>& work);

// Waits for every thread of `group` to end, then throws again the first exception one of
// them let out. The group may then be started again.
void join_threads(ThreadGroup& group);

// Runs work(t) for t = 0 .. n - 1, work(0) on the calling thread and each other on a thread
// of its own, up to `threads` of them in all, and returns once all have ended: n is the
// number of threads there were (1 to max(threads, 1)). Work shared out as each thread asks for
// it therefore comes out the same for any n. An exception work lets out on any thread is
// thrown here once all have ended.
std::size_t run_on_threads(std::size_t threads, const std::function<void(std::size_t thread)>& work);

}  // namespace quaridex::tools
