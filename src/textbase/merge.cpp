#include "textbase/merge.hpp"

#include <cstdint>

#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

// The current record of one chain: its line and its successor, read afresh on every call.
struct ChainPlace {
  std::int64_t line = 0;
  int next = 0;
  int records_taken = 0;  // records this chain has yielded as its cursor since the reset
};

struct MergeModuleState {
  MergeState merge;
  ChainPlace chain[2];
  int record_limit = 0;  // chain_step_limit(): no sound chain is longer
  bool read_fault = false;
  bool finished = false;  // the merge returned 0; only a first call starts it again
};
MergeModuleState state;

int& ended_flag(int chain) { return chain == 0 ? state.merge.chain1_ended : state.merge.chain2_ended; }

// Reads `record` as the current record of `chain`. A record that cannot be read in full
// ends that chain: its bytes are not taken for a line or a successor.
bool load(int chain, int record) {
  char buffer[kOccurrenceBytes + 1];
  if (read_occurrence(record, buffer) != kOccurrenceBytes) {
    state.read_fault = true;
    return false;
  }
  state.chain[chain].line = occurrence_line(buffer);
  state.chain[chain].next = occurrence_next(buffer);
  return true;
}

// Moves `cursor` of `chain` on to `next` and reads it. False when the chain has ended
// there: at a successor of 0, at a record that cannot be read in full, or when the chain
// would take more records than a sound index holds, which only a loop can make it do.
bool move_to(int chain, int& cursor, int next) {
  ChainPlace& place = state.chain[chain];
  if (next != 0 && place.records_taken >= state.record_limit) {
    state.read_fault = true;
    next = 0;
  }
  cursor = next;
  if (next == 0) return false;
  ++place.records_taken;
  if (!load(chain, next)) {
    cursor = 0;
    return false;
  }
  return true;
}

// The successor of the record `cursor` names, read from the file; 0 when it cannot be read.
int successor_of(int chain, int cursor) { return load(chain, cursor) ? state.chain[chain].next : 0; }

// Puts a chain whose cursor names no record down as ended; reads the current record of one
// that goes on.
void load_current(int chain, int& cursor) {
  if (ended_flag(chain) == 1) return;
  if (cursor < 0) state.read_fault = true;
  if (cursor <= 0 || !load(chain, cursor)) {
    cursor = 0;
    ended_flag(chain) = 1;
  }
}

int yield(int source, int cursor) {
  state.merge.last_source = source;
  return cursor;
}

int finish() {
  state.finished = true;
  return 0;
}

int merge_and(int& word1_cursor, int& word2_cursor) {
  MergeState& m = state.merge;
  if (m.chain1_ended == 1 || m.chain2_ended == 1) {
    m.chain1_ended = m.chain2_ended = 1;
    return finish();
  }
  for (;;) {
    const std::int64_t line1 = state.chain[0].line, line2 = state.chain[1].line;
    if (line1 - line2 > 2) {
      if (!move_to(1, word2_cursor, state.chain[1].next)) break;
    } else if (line2 - line1 > 2) {
      if (!move_to(0, word1_cursor, state.chain[0].next)) break;
    } else {
      return yield(1, word1_cursor);
    }
  }
  m.chain1_ended = m.chain2_ended = 1;
  return finish();
}

int merge_or(int& word1_cursor, int& word2_cursor) {
  const MergeState& m = state.merge;
  if (m.chain1_ended == 1 && m.chain2_ended == 1) return finish();
  if (m.chain1_ended == 1) return yield(2, word2_cursor);
  if (m.chain2_ended == 1) return yield(1, word1_cursor);
  // On equal lines the first word's occurrence comes first.
  if (state.chain[0].line <= state.chain[1].line) return yield(1, word1_cursor);
  return yield(2, word2_cursor);
}

int merge_not(int& word1_cursor, int& word2_cursor) {
  MergeState& m = state.merge;
  if (m.chain1_ended == 1) return finish();
  for (;;) {
    if (m.chain2_ended == 1) return yield(1, word1_cursor);
    const std::int64_t line1 = state.chain[0].line, line2 = state.chain[1].line;
    if (line1 - line2 > 2) {
      if (!move_to(1, word2_cursor, state.chain[1].next)) m.chain2_ended = 1;
    } else if (line2 - line1 > 2) {
      return yield(1, word1_cursor);
    } else if (!move_to(0, word1_cursor, state.chain[0].next)) {
      // The second word stands within two lines: this occurrence of the first is dropped.
      m.chain1_ended = 1;
      return finish();
    }
  }
}

}  // namespace

int next_merged_occurrence(int first_call, int& word1_cursor, int& word2_cursor, QueryOperator op) {
  MergeState& m = state.merge;
  if (first_call == 1) {
    state = MergeModuleState{};
    state.record_limit = chain_step_limit();
    state.chain[0].records_taken = word1_cursor != 0 ? 1 : 0;
    state.chain[1].records_taken = word2_cursor != 0 ? 1 : 0;
  }
  if (state.finished || op < kAnd || op > kNot) return 0;

  // Advance the chain that gave the last result.
  if (m.last_source == 1 || m.last_source == 2) {
    const int chain = m.last_source - 1;
    int& cursor = chain == 0 ? word1_cursor : word2_cursor;
    const int next = successor_of(chain, cursor);
    if (!move_to(chain, cursor, next)) {
      ended_flag(chain) = 1;
      if (chain == 0 && op != kOr) return finish();
      if (chain == 1 && op == kAnd) return finish();
    }
    // move_to has read the new current record; nothing more to load for this chain.
    const int other = 1 - chain;
    load_current(other, other == 0 ? word1_cursor : word2_cursor);
  } else if (m.last_source == 0) {
    load_current(0, word1_cursor);
    load_current(1, word2_cursor);
  } else {
    return finish();
  }

  switch (op) {
    case kAnd: return merge_and(word1_cursor, word2_cursor);
    case kOr: return merge_or(word1_cursor, word2_cursor);
    default: return merge_not(word1_cursor, word2_cursor);
  }
}

const MergeState& merge_state() { return state.merge; }

bool merge_read_fault() { return state.read_fault; }

void reset_merge_state() { state = MergeModuleState{}; }

}  // namespace quaridex::textbase
