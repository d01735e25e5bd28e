#include "textbase/merge.hpp"

#include <cstdint>

#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

// A chain cursor over the index file: the record number in the caller's cursor, and what
// was last read of it.
class RecordChain {
 public:
  RecordChain(TextBase& base, ChainMerge& merge, int& cursor, ChainPlace& place)
      : base_(base), merge_(merge), cursor_(cursor), place_(place) {}

  std::int64_t line() const { return place_.line; }

  // The current record read again; a cursor that names no record ends the chain.
  bool reload() {
    if (cursor_ < 0) merge_.read_fault = true;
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
    if (read_occurrence(base_, record, buffer) != kOccurrenceBytes) {
      merge_.read_fault = true;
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
    if (next != 0 && place_.records_taken >= merge_.record_limit) {
      merge_.read_fault = true;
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

  TextBase& base_;
  ChainMerge& merge_;
  int& cursor_;
  ChainPlace& place_;
};

}  // namespace

int next_merged_occurrence(TextBase& base, ChainMerge& merge, int first_call, int& word1_cursor, int& word2_cursor,
                           QueryOperator op) {
  if (first_call == 1) {
    merge = ChainMerge{};
    merge.record_limit = chain_step_limit(base);
    merge.chain[0].records_taken = word1_cursor != 0 ? 1 : 0;
    merge.chain[1].records_taken = word2_cursor != 0 ? 1 : 0;
  }
  RecordChain chains[2] = {{base, merge, word1_cursor, merge.chain[0]}, {base, merge, word2_cursor, merge.chain[1]}};
  const int source = merge_step(merge.progress, chains, op);
  return source == 1 ? word1_cursor : source == 2 ? word2_cursor : 0;
}

bool merge_read_fault(const ChainMerge& merge) { return merge.read_fault; }

}  // namespace quaridex::textbase
