#include "tools/base/mapped_file.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "tools/base/volume_jobs.hpp"

namespace quaridex::tools {

namespace {

// The mappings that the SIGBUS handler may repair. A base has three files; the slots leave
// room for a base mapped twice (find's rows, then the words behind a long word's first 14
// letters) in each of as many threads as a command may run over a set's volumes.
constexpr int kMappingSlots = 3 * kMostJobs + 16;

// Claimed and released under the state's lock; the handler reads them without it, as
// atomics a signal handler may read.
struct MappingSlot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // one past the last mapped byte, rounded up to a page; 0 free
  std::atomic<int> changed{0};
};

struct MappingState {
  std::mutex lock;
  MappingSlot slots[kMappingSlots];
  bool handler_installed = false;
  std::uintptr_t page_size = 4096;
};
MappingState state;

// A page past the end of a file that shrank: map zeros over it, so that the read that
// faulted goes on, and note the change. A fault anywhere else is no business of ours; the
// default action is restored and the fault happens again, ending the process as it would
// have.
void on_bus_error(int signal_number, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappingSlot& slot : state.slots) {
    if (address < slot.begin || address >= slot.end) continue;
    const std::uintptr_t page = address & ~(state.page_size - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), state.page_size, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) break;
    slot.changed.store(1);
    return;
  }
  ::signal(signal_number, SIG_DFL);
}

void install_handler() {
  if (state.handler_installed) return;
  state.page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
  state.handler_installed = true;
}

}  // namespace

MappedFile::~MappedFile() { unmap(); }

void MappedFile::unmap() {
  if (slot_ >= 0) {
    const std::lock_guard<std::mutex> held(state.lock);
    MappingSlot& slot = state.slots[slot_];
    slot.end.store(0);
    slot.begin.store(0);
    slot.changed.store(0);
    slot_ = -1;
  }
  if (address_ != nullptr) ::munmap(address_, length_);
  address_ = nullptr;
  length_ = 0;
}

bool MappedFile::map(int fd, std::size_t length, std::string& error) {
  if (length == 0) return true;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    install_handler();
  }
  // Mapped without the lock: a map waits while another thread unmaps, and the slots are only
  // claimed once the mapping is there. Nothing reads it before then.
  void* address = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) {
    // A mapping is memory the process takes, as an allocation is: running out of it ends the
    // command as running out of memory does anywhere.
    if (errno == ENOMEM) throw std::bad_alloc();
    error = std::strerror(errno);
    return false;
  }
  const std::lock_guard<std::mutex> held(state.lock);
  int free_slot = -1;
  for (int i = 0; i < kMappingSlots && free_slot < 0; ++i) {
    if (state.slots[i].end.load() == 0) free_slot = i;
  }
  if (free_slot < 0) {
    ::munmap(address, length);
    error = "too many files mapped at once";
    return false;
  }
  address_ = address;
  length_ = length;
  slot_ = free_slot;
  MappingSlot& slot = state.slots[slot_];
  slot.changed.store(0);
  const auto begin = reinterpret_cast<std::uintptr_t>(address);
  slot.begin.store(begin);
  slot.end.store((begin + length + state.page_size - 1) & ~(state.page_size - 1));
  return true;
}

bool MappedFile::changed() const { return slot_ >= 0 && state.slots[slot_].changed.load() != 0; }

}  // namespace quaridex::tools
