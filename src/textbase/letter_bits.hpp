#pragma once
// The word rule of word_rule.hpp taken sixteen bytes at a time: which of a line's 72
// characters are letters, and where its words start, found in one pass over the line with
// the compiler's vector operations, for the readers that cut an excerpt from every row of a
// long listing. It decides exactly as is_letter does, byte for byte; everything here
// answers what word_start and word_end would, in bits.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

// Sixteen bytes as one value, compared a byte at a time (each byte of a comparison is 0 or
// all ones): one instruction each where the machine has them.
using Bytes16 = signed char __attribute__((vector_size(16)));
using UnsignedBytes16 = unsigned char __attribute__((vector_size(16)));

inline constexpr std::size_t kPieceBytes = 8;
static_assert(kTextCharacters % kPieceBytes == 0);

// `x` with `n` added to each byte, wrapping past 127 as a byte does: the sum is taken on
// unsigned bytes, where wrapping is the rule, and read back as signed ones.
inline Bytes16 wrapping_add(Bytes16 x, unsigned char n) {
  return std::bit_cast<Bytes16>(static_cast<UnsignedBytes16>(std::bit_cast<UnsignedBytes16>(x) + n));
}

#if !defined(__SSE2__)
// The high bits of eight bytes gathered into one byte, byte i's at bit i: a multiplication
// moves byte i's high bit to bit 56 + i, and no two of the products meet.
inline unsigned gather_highs(std::uint64_t highs) {
  constexpr std::uint64_t kGather = 0x0102040810204080ULL;
  return static_cast<unsigned>(((highs >> 7) * kGather) >> 56);
}
#endif

// Bit i set when byte i of `v` (0 or all ones) is all ones.
inline unsigned bits_of(Bytes16 v) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return gather_highs(halves[0] & kHighs) | gather_highs(halves[1] & kHighs) << kPieceBytes;
#endif
}

// What one pass over a line's 72 characters finds: a bit for each letter, characters 0-63
// in `letters` and 64-71 in `more_letters`, and whether every character is from blank to
// tilde: then none is one a text-mode read changes or stops at, and a row of them is its
// own UTF-8.
struct LineBits {
  std::uint64_t letters = 0;
  unsigned more_letters = 0;
  bool printable = false;
};

// Sixteen characters at a time, as signed bytes. A byte with its 32 bit set is from a to z
// exactly when the byte is a letter; 5 more takes a to z to 102-127 and anything above z
// (or from 251 on) past 127 or below 102. A byte is from blank to tilde exactly when 1 more
// is from 33 to 127. The fifth piece is characters 56-71, of which the last eight are new.
// REQUIRES: 72 bytes may be read from `characters`.
inline LineBits line_bits(const char* characters) {
  constexpr int kPieces = 5;
  constexpr std::size_t kPieceStarts[kPieces] = {0, 16, 32, 48, 56};
  static_assert(kTextCharacters == 72);
  LineBits bits;
  Bytes16 printable = ~Bytes16{};
  for (int i = 0; i < kPieces; ++i) {
    Bytes16 x;
    std::memcpy(&x, characters + kPieceStarts[i], sizeof x);
    const unsigned letters = bits_of(wrapping_add(x | 0x20, 5) > 'a' + 4);
    printable &= wrapping_add(x, 1) > ' ';
    if (i < kPieces - 1) {
      bits.letters |= std::uint64_t{letters} << kPieceStarts[i];
    } else {
      bits.more_letters = letters >> kPieceBytes;
    }
  }
  bits.printable = bits_of(printable) == 0xFFFF;
  return bits;
}

// find_word_column over the 72 characters: the 0-based place of the `word`-th word (word 0
// or below is the first) in `at` and its letters in `length`; `at` is 72 and `length` 0
// when the line has fewer words. A word starts at a letter whose character before it is
// not one.
inline void find_word(const LineBits& bits, int word, std::size_t& at, std::size_t& length) {
  std::uint64_t starts = bits.letters & ~(bits.letters << 1);
  unsigned more_starts = bits.more_letters & ~((bits.more_letters << 1) | static_cast<unsigned>(bits.letters >> 63));
  for (int skip = (word < 1 ? 1 : word) - 1; skip > 0; --skip) {
    if (starts != 0) {
      starts &= starts - 1;
    } else if (more_starts != 0) {
      more_starts &= more_starts - 1;
    } else {
      break;
    }
  }
  if (starts != 0) {
    at = static_cast<std::size_t>(std::countr_zero(starts));
    length = static_cast<std::size_t>(std::countr_one(bits.letters >> at));
    if (at + length == 64) length += static_cast<std::size_t>(std::countr_one(bits.more_letters));
  } else if (more_starts != 0) {
    const int place = std::countr_zero(more_starts);
    at = 64 + static_cast<std::size_t>(place);
    length = static_cast<std::size_t>(std::countr_one(bits.more_letters >> place));
  } else {
    at = static_cast<std::size_t>(kTextCharacters);
    length = 0;
  }
}

}  // namespace quaridex::textbase
