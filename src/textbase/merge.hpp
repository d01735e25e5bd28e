#pragma once
// The Boolean merge of two occurrence chains, one step a call, with the two-line proximity
// window of AND and NOT.
#include "textbase/query_parser.hpp"

namespace quaridex::textbase {

struct MergeState {
  int last_source = 0;  // 0 nothing since the reset; 1 or 2: the chain to advance next
  int chain1_ended = 0;
  int chain2_ended = 0;
};

// Returns the record number of the next occurrence to list (the value of word1_cursor, or
// under OR of word2_cursor), or 0 when the merged list has ended. first_call 1 resets the
// state; the cursors are then the two chain heads. A record that cannot be read in full
// ends the chain it belongs to.
int next_merged_occurrence(int first_call, int& word1_cursor, int& word2_cursor, QueryOperator op);

const MergeState& merge_state();
// True when the merge met a record that could not be read in full since its last reset.
bool merge_read_fault();
void reset_merge_state();

}  // namespace quaridex::textbase
