#pragma once
// The Boolean merge of two occurrence chains, one step a call, with the two-line proximity
// window of AND and NOT.
//
// The rule is written once, as merge_step over two chain cursors; the program runs it over
// cursors that read each record from the index file as the merge comes to it
// (next_merged_occurrence), quaridex-base over chains it has read into memory. A cursor
// offers:
//   std::int64_t line() const  the line number of its current record;
//   bool reload()              takes its current record up again at the start of a step
//                              (false: the chain has ended there);
//   bool step_on()             moves on to the successor of the record the last step gave;
//   bool advance()             moves on to the successor of its current record, within one
//                              step (false, for both: the chain ended instead).
#include <cstdint>

#include "textbase/query_parser.hpp"
#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// AND and NOT count two occurrences as meeting when their lines are at most this far apart.
inline constexpr int kProximityLines = 2;

struct MergeState {
  int last_source = 0;  // 0 nothing since the reset; 1 or 2: the chain to advance next
  int chain1_ended = 0;
  int chain2_ended = 0;
};

// A merge under way: its state, and whether it has ended (only a new merge starts again).
struct MergeProgress {
  MergeState state;
  bool finished = false;
};

namespace merge_rule {

inline int& ended(MergeState& m, int chain) { return chain == 0 ? m.chain1_ended : m.chain2_ended; }

inline int yield(MergeProgress& p, int source) {
  p.state.last_source = source;
  return source;
}

inline int finish(MergeProgress& p) {
  p.finished = true;
  return 0;
}

// Two occurrences meet when their lines are at most kProximityLines apart; else the one on
// the earlier line is behind.
inline bool behind(std::int64_t line, std::int64_t other) { return other - line > kProximityLines; }

template <class Chain>
int merge_and(MergeProgress& p, Chain (&chains)[2]) {
  MergeState& m = p.state;
  if (m.chain1_ended == 1 || m.chain2_ended == 1) {
    m.chain1_ended = m.chain2_ended = 1;
    return finish(p);
  }
  for (;;) {
    const std::int64_t line1 = chains[0].line(), line2 = chains[1].line();
    if (behind(line2, line1)) {
      if (!chains[1].advance()) break;
    } else if (behind(line1, line2)) {
      if (!chains[0].advance()) break;
    } else {
      return yield(p, 1);
    }
  }
  m.chain1_ended = m.chain2_ended = 1;
  return finish(p);
}

template <class Chain>
int merge_or(MergeProgress& p, Chain (&chains)[2]) {
  const MergeState& m = p.state;
  if (m.chain1_ended == 1 && m.chain2_ended == 1) return finish(p);
  if (m.chain1_ended == 1) return yield(p, 2);
  if (m.chain2_ended == 1) return yield(p, 1);
  // On equal lines the first word's occurrence comes first.
  return yield(p, chains[0].line() <= chains[1].line() ? 1 : 2);
}

template <class Chain>
int merge_not(MergeProgress& p, Chain (&chains)[2]) {
  MergeState& m = p.state;
  if (m.chain1_ended == 1) return finish(p);
  for (;;) {
    if (m.chain2_ended == 1) return yield(p, 1);
    const std::int64_t line1 = chains[0].line(), line2 = chains[1].line();
    if (behind(line2, line1)) {
      if (!chains[1].advance()) m.chain2_ended = 1;
    } else if (behind(line1, line2)) {
      return yield(p, 1);
    } else if (!chains[0].advance()) {
      // The second word stands within two lines: this occurrence of the first is dropped.
      m.chain1_ended = 1;
      return finish(p);
    }
  }
}

}  // namespace merge_rule

// One step of the merge of `chains` by `op` (kAnd, kOr or kNot): 1 or 2, the chain whose
// current record is the next occurrence to list (under AND and NOT always 1), or 0 when the
// merged list has ended. A new merge starts from a MergeProgress{} with both cursors at
// their chain heads. It runs once a row: inlined into each walk over its own cursor, it costs
// no more than a merge written for that cursor.
template <class Chain>
[[gnu::always_inline]] inline int merge_step(MergeProgress& p, Chain (&chains)[2], QueryOperator op) {
  using namespace merge_rule;
  MergeState& m = p.state;
  if (p.finished || op < kAnd || op > kNot) return 0;
  // Advance the chain that gave the last result.
  if (m.last_source == 1 || m.last_source == 2) {
    const int chain = m.last_source - 1;
    if (!chains[chain].step_on()) {
      ended(m, chain) = 1;
      if (chain == 0 && op != kOr) return finish(p);
      if (chain == 1 && op == kAnd) return finish(p);
    }
    const int other = 1 - chain;
    if (ended(m, other) == 0 && !chains[other].reload()) ended(m, other) = 1;
  } else if (m.last_source == 0) {
    for (int chain = 0; chain < 2; ++chain) {
      if (ended(m, chain) == 0 && !chains[chain].reload()) ended(m, chain) = 1;
    }
  } else {
    return finish(p);
  }
  switch (op) {
    case kAnd: return merge_and(p, chains);
    case kOr: return merge_or(p, chains);
    default: return merge_not(p, chains);
  }
}

// The current record of one chain of a merge over the index file: its line and its
// successor, read afresh on every step, and the records the chain has yielded as its cursor.
struct ChainPlace {
  std::int64_t line = 0;
  int next = 0;
  int records_taken = 0;
};

// A merge over the index file under way, held by its caller (the result page's pager): the
// rule's progress, each chain's place, chain_step_limit() of the base (no sound chain is
// longer) and whether a record could not be read in full. A ChainMerge{} is a merge not yet
// started.
struct ChainMerge {
  MergeProgress progress;
  ChainPlace chain[2];
  int record_limit = 0;
  bool read_fault = false;
};

// The merge over the index file of `base`, as the result page builder runs it: returns the
// record number of the next occurrence to list (the value of word1_cursor, or under OR of
// word2_cursor), or 0 when the merged list has ended. first_call 1 starts `merge` afresh;
// the cursors are then the two chain heads. Each record is read when the merge comes to it
// and kept for nothing but that step; a record that cannot be read in full ends the chain it
// belongs to, and so does a chain longer than a sound index holds.
int next_merged_occurrence(TextBase& base, ChainMerge& merge, int first_call, int& word1_cursor, int& word2_cursor,
                           QueryOperator op);

// True when the merge met a record that could not be read in full since it started.
bool merge_read_fault(const ChainMerge& merge);

}  // namespace quaridex::textbase
