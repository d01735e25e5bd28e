#pragma once
// The record operations shared by every reader of a text base, and the decimal read rule
// by which every numeric field is read. The reads take the base they read (one thread at a
// time for each base; see text_base.hpp).
#include <string_view>

#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// Leading blanks and tabs are skipped, then an optional sign, then decimal digits up to the
// first other character; a field without digits reads 0. The value is held in 32 bits.
int read_decimal(std::string_view field);

// Copies at most `length` characters of `source` from the 1-based `start_column` on into
// `destination`, stopping before a NUL or an LF, and terminates it.
// REQUIRES: destination holds length + 1 characters; start_column >= 1.
void copy_field(char* destination, const char* source, int start_column, int length);

// Copies `source` leaving out every blank, tab, LF, VT, FF and CR, and terminates it. The
// destination may be the source itself.
void strip_blanks(char* destination, const char* source);

// Reads occurrence record `record` (1-based) into `buffer` (16 characters), terminated after
// the bytes delivered. Returns the number of bytes delivered: 15 for a whole record, fewer
// when the index ends before it (the record must then not be used).
// REQUIRES: record >= 1.
int read_occurrence(TextBase& base, int record, char* buffer);

// The number of whole records in the index file (its length / 15, rounded down), 0 when the
// length cannot be determined.
int index_record_count(const TextBase& base);

// The most steps a chain walk takes: index_record_count(base), but never more than
// kMostRecords. A sound chain has no more records than that, so a walk that has taken this
// many steps and is told to go on has met a loop or a padded index.
int chain_step_limit(const TextBase& base);

// The line_number and the next_record of a record's text.
int occurrence_line(const char* record);
int occurrence_next(const char* record);
// The word_number: copy of columns 9-10, blanks stripped, decimal read rule.
int occurrence_word(const char* record);

// Reads the 74-byte text field of line `line` into `buffer` (75 characters) and terminates
// it right after the bytes delivered; returns that count (0 past the end of the text).
// Lines below 1 read as line 1.
int read_text_line(TextBase& base, int line, char* buffer);

// A run of lines read in one pass: seek_text_line moves the text file to the text field of
// line `line` (below 1 taken as 1); each read_next_text_line then reads 74 bytes in text
// mode into `buffer` (75 characters), terminates it after the bytes delivered and, when
// some were, skips 4 bytes from where the read ended, which brings a sound file to the next
// line's text field. Returns the count delivered, 0 at the end of the text.
void seek_text_line(TextBase& base, int line);
int read_next_text_line(TextBase& base, char* buffer);

}  // namespace quaridex::textbase
