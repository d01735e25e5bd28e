#pragma once
// The three files of a text base, byte for byte. The program reads them and quaridex-base
// writes them, both from these numbers only. Changing any value here breaks every base that
// exists. docs/textbase-format.md draws the files with a worked example.
//
// NAME.TXT, one 78-byte slot a line; line n starts at (n - 1) * 78:
//   0   4                                                                   76 77
//   |...|text: 72 characters ............................................|CR|LF|
//   prefix (never read)   the text field is bytes 4 to 77 (74 bytes, read in text mode)
//
// NAME.LST, one 23-byte entry a word, sorted bytewise by the word field; entry i at (i - 1) * 23:
//   0             14   18    23
//   |word, blank-padded|gap |head |
//
// NAME.IDX, one 15-byte record an occurrence; record r at (r - 1) * 15; columns from 1:
//   col 1  4     9  11    15
//       |---|line |wd|next |
//   line: the line (slot) number; wd: the word's place among the words of its line (from 1);
//   next: the next record of the same word's chain, 0 at its end.
//
// Every number is a fixed-width decimal field read by the decimal read rule.
#include <string_view>

namespace quaridex::textbase {

// The three files of the base NAME: NAME.TXT, NAME.LST and NAME.IDX.
inline constexpr std::string_view kTextExtension = ".TXT";
inline constexpr std::string_view kListExtension = ".LST";
inline constexpr std::string_view kIndexExtension = ".IDX";

inline constexpr int kTextSlotBytes = 78;
inline constexpr int kTextPrefixBytes = 4;
inline constexpr int kTextFieldBytes = 74;   // read as one text-mode read
inline constexpr int kTextCharacters = 72;   // the text before the slot's CR LF
inline constexpr int kTextLineEndBytes = 2;  // CR LF
static_assert(kTextPrefixBytes + kTextFieldBytes == kTextSlotBytes);
static_assert(kTextPrefixBytes + kTextCharacters + kTextLineEndBytes == kTextSlotBytes);

inline constexpr int kWordEntryBytes = 23;
inline constexpr int kWordFieldBytes = 14;  // bytes 0-13
inline constexpr int kWordGapBytes = 4;     // bytes 14-17, never read
inline constexpr int kChainHeadBytes = 5;   // bytes 18-22
static_assert(kWordFieldBytes + kWordGapBytes + kChainHeadBytes == kWordEntryBytes);

inline constexpr int kOccurrenceBytes = 15;
inline constexpr int kUnusedColumn = 1, kUnusedWidth = 3;           // columns 1-3
inline constexpr int kLineNumberColumn = 4, kLineNumberWidth = 5;   // columns 4-8
inline constexpr int kWordNumberColumn = 9, kWordNumberWidth = 2;   // columns 9-10
inline constexpr int kNextRecordColumn = 11, kNextRecordWidth = 5;  // columns 11-15
static_assert(kUnusedWidth + kLineNumberWidth + kWordNumberWidth + kNextRecordWidth == kOccurrenceBytes);
static_assert(kLineNumberColumn == kUnusedColumn + kUnusedWidth);
static_assert(kWordNumberColumn == kLineNumberColumn + kLineNumberWidth);
static_assert(kNextRecordColumn == kWordNumberColumn + kWordNumberWidth);

// The largest number a 5-digit field holds: lines, records and word entries.
inline constexpr int kLargestFiveDigit = 99999;
// The most lines, word entries and occurrence records a base holds, their numbers being
// 5-digit fields. No file of a sound base is longer than this many of its records and no
// chain has more links, so a chain walk takes at most min(records in the index, this)
// steps, however long a padded or damaged index file is.
inline constexpr int kMostRecords = kLargestFiveDigit;
inline constexpr int kMostLines = kLargestFiveDigit;
inline constexpr int kMostWordEntries = kLargestFiveDigit;
// No file of a sound base is longer than these.
inline constexpr long long kMostTextFileBytes = static_cast<long long>(kMostLines) * kTextSlotBytes;
inline constexpr long long kMostListFileBytes = static_cast<long long>(kMostWordEntries) * kWordEntryBytes;
inline constexpr long long kMostIndexFileBytes = static_cast<long long>(kMostRecords) * kOccurrenceBytes;
// The largest word number the 2-digit field holds.
inline constexpr int kLargestWordNumber = 99;

inline constexpr char kCtrlZ = 26;

}  // namespace quaridex::textbase
