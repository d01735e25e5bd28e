#pragma once
// Bytes in: how the characters of a source become the code-page-437 bytes of a base's text.
//
// A source is UTF-8 when the whole of it is well-formed UTF-8 with some character beyond
// ASCII (a leading byte-order mark is dropped); any other source is cp437 bytes as they
// stand. A UTF-8 character becomes its cp437 byte; one with no cp437 form becomes its
// nearest ASCII form (dashes and the minus "-", curly quotes and primes ' and ", the
// ellipsis "...", bullets "*", Unicode spaces a blank, an accented letter its base letter:
// a-macron "a", o-double-acute "o", l-stroke "l"); invisible ones (the soft hyphen,
// zero-width characters, combining marks) are dropped. The letters of every other script,
// and what else has no form of these, are written in Latin letters as latin_letters.hpp
// says (Cyrillic "аппетит" as "appetit", Chinese "礼貌" as "limao"); '?' is left only for
// what has no sensible ASCII form even so (most symbols). Folding goes further: every
// letter outside A-Z becomes its ASCII base letters, those with a cp437 form too (e-acute
// "e", sharp s "ss", ae "ae", o-slash "o", and the Greek letters of cp437 as the rest of
// Greek), so that every word of the text can be searched.
//
// A source in the slot form of a base's text file (whole 78-byte slots of four blanks,
// 72 characters and CR LF; the last one may lack its CR LF) is read as its slots' texts,
// so that a base rebuilt from its own text file is the same base.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tools/text/latin_letters.hpp"

namespace quaridex::tools {

// One code point of well-formed UTF-8 at `at`, which moves past it; nothing when the bytes
// there are not a well-formed sequence (overlong forms and surrogates included).
// REQUIRES: at < s.size().
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& at);

// The ASCII letters that a Latin letter with a case outside A-Z folds to, as ICU's
// Latin-ASCII writes it ("e" for e-acute, "ss" for sharp s, "AE" for capital ae, "q" for
// kra); empty for every other character: A-Z and a-z, the fullwidth letters, the letters
// of other scripts and those that ICU leaves beyond ASCII. ICU is asked once a thread for
// each character and never for ASCII; the view lasts as long as the thread.
std::string_view fold_to_ascii(char32_t code_point);

// A whole text (UTF-8 or cp437 by the rule above) as cp437 bytes with every letter folded:
// what a folded base holds for it. A query word typed as "café" becomes "cafe".
std::string fold_to_ascii(std::string_view text);

// The nearest ASCII form of a character that a UTF-8 source writes when it has no cp437
// form: empty for one that is dropped, nothing for one that becomes '?'. Folding aside.
// It is ICU's Latin-ASCII for what is not a letter (dashes, quotes, spaces, arrows), but
// where the house writes its own (bullets, superscripts, the euro sign, the invisible
// characters); the view lasts as long as the thread.
std::optional<std::string_view> nearest_ascii(char32_t code_point);

enum class SourceForm {
  kCp437,  // bytes as they stand, ASCII included
  kUtf8,   // UTF-8 with characters beyond ASCII
  kSlots,  // the slot form of a base's text file
};
SourceForm source_form(std::string_view source);

// How the bytes of one piece of a source (a line, cut at a line end) are decoded.
struct Decoding {
  bool utf8 = false;
  bool fold = false;
};

// Appends the cp437 bytes of `piece` to `out`. REQUIRES: with utf8, `piece` is well-formed
// UTF-8. `counts` adds the characters written as '?', the letters folded and those of other
// scripts written in Latin letters.
void append_decoded(std::string& out, std::string_view piece, const Decoding& decoding, DecodeCounts& counts);

// The whole source as cp437 bytes, as the builder reads it (a slot-form source as it
// stands); a leading byte-order mark is dropped.
std::string source_to_cp437(std::string_view source, bool fold = false);

// The byte-order mark's length at the start of a UTF-8 source, else 0.
std::size_t byte_order_mark_length(std::string_view source);

}  // namespace quaridex::tools
