#include "textbase/merge.hpp"

#include <cstdint>

#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

// The current record of one chain: its line and its successor, read afresh on every step.
struct ChainPlace {
  std::int64_t line = 0;
  int next = 0;
  int records_taken = 0;  // records this chain has yielded as its cursor since the reset
};

struct MergeModuleState {
  MergeProgress progress;
  ChainPlace chain[2];
  int record_limit = 0;  // chain_step_limit(): no sound chain is longer
  bool read_fault = false;
};
MergeModuleState state;

// A chain cursor over the index file: the record number in the caller's cursor, and what
// was last read of it.
class RecordChain {
 public:
  RecordChain(int& cursor, ChainPlace& place) : cursor_(cursor), place_(place) {}

  std::int64_t line() const { return place_.line; }

  // The current record read again; a cursor that names no record ends the chain.
  bool reload() {
    if (cursor_ < 0) state.read_fault = true;
    if (cursor_ <= 0 || !load(cursor_)) {
      cursor_ = 0;
      return false;
    }
    return true;
  }

  // On to the successor of the record the last step gave, read from the file.
  bool step_on() { return move_to(load(cursor_) ? place_.next : 0); }

  bool advance() { return move_to(place_.next); }

 private:
  // Reads `record` as the current record. A record that cannot be read in full ends the
  // chain: its bytes are not taken for a line or a successor.
  bool load(int record) {
    char buffer[kOccurrenceBytes + 1];
    if (read_occurrence(record, buffer) != kOccurrenceBytes) {
      state.read_fault = true;
      return false;
    }
    place_.line = occurrence_line(buffer);
    place_.next = occurrence_next(buffer);
    return true;
  }

  // Moves the cursor on to `next` and reads it. False when the chain has ended there: at a
  // successor of 0, at a record that cannot be read in full, or when the chain would take
  // more records than a sound index holds, which only a loop can make it do.
  bool move_to(int next) {
    if (next != 0 && place_.records_taken >= state.record_limit) {
      state.read_fault = true;
      next = 0;
    }
    cursor_ = next;
    if (next == 0) return false;
    ++place_.records_taken;
    if (!load(next)) {
      cursor_ = 0;
      return false;
    }
    return true;
  }

  int& cursor_;
  ChainPlace& place_;
};

}  // namespace

int next_merged_occurrence(int first_call, int& word1_cursor, int& word2_cursor, QueryOperator op) {
  if (first_call == 1) {
    state = MergeModuleState{};
    state.record_limit = chain_step_limit();
    state.chain[0].records_taken = word1_cursor != 0 ? 1 : 0;
    state.chain[1].records_taken = word2_cursor != 0 ? 1 : 0;
  }
  RecordChain chains[2] = {{word1_cursor, state.chain[0]}, {word2_cursor, state.chain[1]}};
  const int source = merge_step(state.progress, chains, op);
  return source == 1 ? word1_cursor : source == 2 ? word2_cursor : 0;
}

const MergeState& merge_state() { return state.progress.state; }

bool merge_read_fault() { return state.read_fault; }

void reset_merge_state() { state = MergeModuleState{}; }

}  // namespace quaridex::textbase
