#include "tools/text/source_text.hpp"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// One row of the two tables below. Rows are found by binary search on code_point, so a new row
// must go in at its sorted place.
struct Form {
  char32_t code_point;
  // Ends in a null and may be longer than one character. An empty string is a real answer, that
  // the character is dropped, and differs from the null pointer look_up gives for a code point
  // without a row.
  const char* ascii;
};

// The ASCII forms of characters that a UTF-8 source holds for typography where ICU's
// Latin-ASCII gives none or another: it leaves superscripts and subscripts, bullets, the
// euro and trade mark signs, the rarer spaces and the zero-width characters as they are,
// and writes the soft hyphen as "-" (it is invisible, so dropped), the times sign as "*",
// the low quotes as commas (they are quotation marks) and three quarters with a blank
// before it that would split "2¾" in two. The rest of typography is its job. Sorted.
constexpr Form kNearestAscii[] = {
    {0x00AD, ""},  {0x00B3, "3"},   {0x00B4, "'"},   {0x00B8, ","},  {0x00B9, "1"},  {0x00BE, "3/4"}, {0x00D7, "x"},
    {0x1680, " "}, {0x200B, ""},    {0x200C, ""},    {0x200D, ""},   {0x2017, "_"},  {0x201A, "'"},   {0x201E, "\""},
    {0x2022, "*"}, {0x2023, "*"},   {0x2027, "-"},   {0x2028, " "},  {0x2029, " "},  {0x202F, " "},   {0x2034, "'''"},
    {0x2035, "'"}, {0x2036, "\""},  {0x2037, "'''"}, {0x2043, "-"},  {0x2060, ""},   {0x2070, "0"},   {0x2074, "4"},
    {0x2075, "5"}, {0x2076, "6"},   {0x2077, "7"},   {0x2078, "8"},  {0x2079, "9"},  {0x2080, "0"},   {0x2081, "1"},
    {0x2082, "2"}, {0x2083, "3"},   {0x2084, "4"},   {0x2085, "5"},  {0x2086, "6"},  {0x2087, "7"},   {0x2088, "8"},
    {0x2089, "9"}, {0x20AC, "EUR"}, {0x2122, "TM"},  {0x21D0, "<="}, {0x21D2, "=>"}, {0x2217, "*"},   {0x2236, ":"},
    {0x223C, "~"}, {0x25CF, "*"},   {0x25E6, "*"},   {0x2E3A, "-"},  {0xFEFF, ""},
};

template <std::size_t N>
constexpr bool sorted(const Form (&table)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (table[i - 1].code_point >= table[i].code_point) return false;
  }
  return true;
}
static_assert(sorted(kNearestAscii), "the table is searched by halves");

// Finds the first row not below code_point, then checks that it is the very one. For U+00D7 in
// kFolds the search lands on the row of U+00D8, so the result is null; in kNearestAscii the same
// code point has its own row and gives "x".
template <std::size_t N>
const char* look_up(const Form (&table)[N], char32_t code_point) {
  const Form* end = table + N;
  const Form* at =
      std::lower_bound(table, end, code_point, [](const Form& f, char32_t cp) { return f.code_point < cp; });
  // The test against end comes first: for a code point above the last row, at points past the
  // table and must not be read.
  return at != end && at->code_point == code_point ? at->ascii : nullptr;
}

// True for an empty text as well, which is why source_form calls an empty source kCp437.
bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80u) == 0; });
}

// What ICU's Latin-ASCII writes for one character beyond ASCII, by what the character is.
enum class Written : std::uint8_t {
  kNothing,  // left as it is, or written with characters beyond ASCII
  kLetters,  // a Latin letter written as ASCII letters: its folding
  kForm,     // a character that is no letter written in ASCII: its nearest form
};
struct LatinAscii {
  Written written = Written::kNothing;
  std::string ascii;
};

bool ascii_letters(std::string_view s) {
  return !s.empty() &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A Latin letter with a case: the fullwidth ones are ASCII in another width, typography
// that nearest_ascii writes and a build does not count as folded.
bool cased_latin_letter(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  const std::int8_t type = u_charType(c);
  if (type != U_UPPERCASE_LETTER && type != U_LOWERCASE_LETTER && type != U_TITLECASE_LETTER) return false;
  if (cp >= 0xFF01 && cp <= 0xFF5E) return false;
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_LATIN && U_SUCCESS(status);
}

// ICU's answer for `cp`, kept by the thread once asked: a text holds few distinct characters
// and asks for each of them again and again, while the transform takes some microseconds a
// character and may not be used by two threads at once. The transform is made at the first
// character that needs it, so that ASCII text, and a text whose other characters all have
// cp437 bytes, never loads its data. REQUIRES: cp >= 0x80.
const LatinAscii& latin_ascii(char32_t cp) {
  thread_local std::unordered_map<char32_t, LatinAscii> kept;
  thread_local std::unique_ptr<icu::Transliterator> transform;
  thread_local bool made = false;
  const auto [at, fresh] = kept.try_emplace(cp);
  if (!fresh) return at->second;
  // The letters of other scripts are latin_letters' job; a modifier letter is typography
  // (the modifier apostrophe, the modifier circumflex).
  const bool letter = cased_latin_letter(cp);
  if (!letter && u_isalpha(static_cast<UChar32>(cp)) && u_charType(static_cast<UChar32>(cp)) != U_MODIFIER_LETTER) {
    return at->second;
  }
  if (!made) {
    made = true;
    UErrorCode status = U_ZERO_ERROR;
    transform.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status)) transform.reset();
  }
  if (!transform) return at->second;
  const icu::UnicodeString character(static_cast<UChar32>(cp));
  icu::UnicodeString written(character);
  transform->transliterate(written);
  if (written == character) return at->second;
  std::string ascii;
  written.toUTF8String(ascii);
  if (letter ? ascii_letters(ascii) : is_ascii(ascii)) {
    at->second = {letter ? Written::kLetters : Written::kForm, std::move(ascii)};
  }
  return at->second;
}

// The cp437 bytes 128 and above by their code points, for a search by halves.
struct Cp437Byte {
  char32_t code_point;
  std::uint8_t byte;
};
// Built on the first call and kept for the life of the program; the language makes that first
// initialisation happen once even when threads race to it.
const std::array<Cp437Byte, 128>& cp437_by_code_point() {
  static const std::array<Cp437Byte, 128> table = [] {
    std::array<Cp437Byte, 128> t{};
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 128; b < 256; ++b) {
      t[static_cast<std::size_t>(b - 128)] = {platform::cp437_to_unicode(static_cast<std::uint8_t>(b)),
                                              static_cast<std::uint8_t>(b)};
    }
    // The code points do not rise with the bytes: 0x80 is U+00C7, 0x81 is U+00FC and 0x82 is
    // U+00E9. Without this sort the search in cp437_byte would miss entries.
    std::sort(t.begin(), t.end(), [](const Cp437Byte& x, const Cp437Byte& y) { return x.code_point < y.code_point; });
    return t;
  }();
  return table;
}

// The cp437 byte for a code point, from the upper half of the page alone. ASCII is not found here;
// append_character has dealt with it before it asks.
std::optional<std::uint8_t> cp437_byte(char32_t code_point) {
  const auto& table = cp437_by_code_point();
  const auto at = std::lower_bound(table.begin(), table.end(), code_point,
                                   [](const Cp437Byte& e, char32_t cp) { return e.code_point < cp; });
  if (at == table.end() || at->code_point != code_point) return std::nullopt;
  return at->byte;
}

// True when the whole of `s` decodes, the empty text included. A sequence cut off by the end of
// `s` makes it false, so this is a test for whole sources and not for pieces cut anywhere.
bool is_utf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    // Runs of ASCII, most of any text, eight bytes at a time.
    while (at + 8 <= s.size()) {
      std::uint64_t eight;
      // Copied rather than read through a cast pointer, since `at` need not be aligned for a
      // 64-bit read.
      std::memcpy(&eight, s.data() + at, 8);
      // The mask picks the top bit of each of the eight bytes, so the order in which the machine
      // stores them does not matter. If one is set, the bytes go through decode_utf8 one character
      // at a time until eight plain ones stand together again.
      if ((eight & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    // The loop above can stop exactly at the end, as after 16 ASCII bytes, and decode_utf8 reads
    // the byte at `at` without checking it.
    if (at >= s.size()) break;
    if (!decode_utf8(s, at)) return false;
  }
  return true;
}

// Marks that attach to the character before them, variation selectors (U+FE00 to U+FE0F) among
// them. nearest_ascii turns them into nothing, so an "e" followed by U+0301 comes out as a plain
// "e".
bool is_combining_mark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// True for a letter that cp437 holds but a folded base writes in Latin letters with the
// rest of its script: cp437's few Greek letters would otherwise split a Greek word.
bool greek(char32_t cp) { return cp >= 0x0370 && cp <= 0x03FF; }

// A character of a UTF-8 source as cp437 bytes appended to `out`; false, with nothing
// appended, for one that only its Latin letters can write.
bool append_character(std::string& out, char32_t cp, bool fold, DecodeCounts& counts) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return true;
  }
  if (fold) {
    if (const std::string_view folded = fold_to_ascii(cp); !folded.empty()) {
      out += folded;
      ++counts.folded;
      return true;
    }
  }
  // A C1 control is a control byte, so a blank; the no-break space is a blank too, not
  // cp437's byte 255 that looks like one.
  if (cp < 0xA0) {
    out += ' ';
    return true;
  }
  if (cp != 0xA0 && !(fold && greek(cp))) {
    if (const std::optional<std::uint8_t> b = cp437_byte(cp)) {
      out += static_cast<char>(*b);
      return true;
    }
  }
  if (const std::optional<std::string_view> ascii = nearest_ascii(cp)) {
    out += *ascii;
    return true;
  }
  if (const std::string_view folded = fold_to_ascii(cp); !folded.empty()) {
    out += folded;
    return true;
  }
  return false;
}

bool letter_or_digit(char32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9');
}

}  // namespace

// Reads one character at `at`, which must be below s.size(). On success `at` moves past the
// sequence; on failure it stays where it was, so the caller must step on by itself or stop. The
// bytes E2 82 AC give 2, then 0x82, then 0x20AC, and `at` moves by 3.
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  // The last byte needed stands at at + extra. With a lead of E2 at 0 and a size of 2, 0 + 2 >= 2
  // refuses the cut sequence before anything past the end is read.
  if (at + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(at + static_cast<std::size_t>(i));
    // Continuation bytes have the form 10xxxxxx; their low six bits are shifted in below.
    if ((c & 0xC0u) != 0x80u) return std::nullopt;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  // The smallest code point that needs each number of extra bytes; a lower one is an overlong
  // form. E0 80 80 gives 0, below 0x800, and is refused. So are ED A0 80, the surrogate U+D800,
  // and F4 90 80 80, which gives 0x110000.
  constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[static_cast<std::size_t>(extra)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

std::string_view fold_to_ascii(char32_t code_point) {
  if (code_point < 0x80) return {};
  const LatinAscii& l = latin_ascii(code_point);
  return l.written == Written::kLetters ? std::string_view(l.ascii) : std::string_view();
}

std::optional<std::string_view> nearest_ascii(char32_t code_point) {
  if (const char* ascii = look_up(kNearestAscii, code_point)) return std::string_view(ascii);
  if (is_combining_mark(code_point)) return std::string_view();
  // The fullwidth forms of ASCII.
  static constexpr std::string_view kPrintable =
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  if (code_point >= 0xFF01 && code_point <= 0xFF5E) return kPrintable.substr(code_point - 0xFF01, 1);
  if (code_point < 0x80) return std::nullopt;
  const LatinAscii& l = latin_ascii(code_point);
  if (l.written == Written::kForm) return std::string_view(l.ascii);
  return std::nullopt;
}

// 3 or 0; a source shorter than three bytes compares unequal and gives 0.
std::size_t byte_order_mark_length(std::string_view source) { return source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

// Slots are tried before UTF-8, since a slot file may also be well-formed UTF-8 by its bytes.
// kCp437 is the answer for what is left: plain ASCII, which reads the same either way, and bytes
// that are not UTF-8. A byte-order mark before pure ASCII makes the source kUtf8, because the
// mark's own bytes are not ASCII.
SourceForm source_form(std::string_view source) {
  constexpr auto kSlot = static_cast<std::size_t>(tb::kTextSlotBytes);
  constexpr auto kText = static_cast<std::size_t>(tb::kTextCharacters);
  constexpr auto kPrefix = static_cast<std::size_t>(tb::kTextPrefixBytes);
  const std::size_t tail = source.size() % kSlot;
  // The last slot may lack its closing CR LF, which leaves a tail of kSlot - 2. At least one full
  // slot is required, so a lone slot without its line end does not count as the slot form.
  if (source.size() >= kSlot && (tail == 0 || tail == kSlot - 2)) {
    bool slots = true;
    for (std::size_t at = 0; slots && at < source.size(); at += kSlot) {
      const std::string_view slot = source.substr(at, kSlot);
      // The size is tested before the line end is compared, as only a full slot has one; the short
      // slot can only be the last. A CR or LF inside the text part means that the lines do not
      // fall on slot boundaries, so the source is refused as slots.
      slots = slot.substr(0, kPrefix) == "    " && (slot.size() < kSlot || slot.substr(kPrefix + kText) == "\r\n") &&
              slot.substr(kPrefix, kText).find_first_of("\r\n") == std::string_view::npos;
    }
    if (slots) return SourceForm::kSlots;
  }
  return !is_ascii(source) && is_utf8(source) ? SourceForm::kUtf8 : SourceForm::kCp437;
}

void append_decoded(std::string& out, std::string_view piece, const Decoding& decoding, DecodeCounts& counts) {
  if (decoding.utf8) {
    // The characters that only Latin letters can write, gathered while they stand together:
    // a word of a script without blanks is only known among its neighbours, and the
    // transform writes a run at a time faster than a letter at a time.
    std::u32string run;
    bool word_before = false;
    const auto write_run = [&] {
      if (run.empty()) return;
      word_before = append_latin_letters(out, run, counts);
      run.clear();
    };
    for (std::size_t at = 0; at < piece.size();) {
      const std::size_t from = at;
      const std::optional<char32_t> cp = decode_utf8(piece, at);
      if (!cp) {
        // Not met in a source that is UTF-8 as a whole; a stray byte is no character.
        write_run();
        out += '?';
        ++counts.unknown;
        at = from + 1;
        continue;
      }
      // A combining mark belongs to the letter before it, which the transform writes with it.
      if (!run.empty() && is_combining_mark(*cp)) {
        run += *cp;
        continue;
      }
      const std::size_t size = out.size();
      if (!append_character(out, *cp, decoding.fold, counts)) {
        run += *cp;
        continue;
      }
      if (!run.empty()) {
        const std::string written = out.substr(size);
        out.resize(size);
        write_run();
        // A word of a script without blanks stands apart from the letters after it.
        if (word_before && !written.empty() && letter_or_digit(static_cast<unsigned char>(written.front()))) {
          out += ' ';
        }
        out += written;
        word_before = false;
      }
    }
    write_run();
    return;
  }
  for (const char c : piece) {
    const auto b = static_cast<std::uint8_t>(c);
    const std::string_view folded =
        decoding.fold && b >= 0x80 ? fold_to_ascii(platform::cp437_to_unicode(b)) : std::string_view();
    if (!folded.empty()) {
      out += folded;
      ++counts.folded;
    } else {
      out += c;
    }
  }
}

// Without `fold`, a cp437 or slot source is returned byte for byte. The counts are local and
// dropped; a caller that wants them uses append_decoded.
std::string source_to_cp437(std::string_view source, bool fold) {
  const SourceForm form = source_form(source);
  // Only this leading mark is taken off here. A U+FEFF further on disappears as well, through its
  // empty row in kNearestAscii.
  if (form == SourceForm::kUtf8) source.remove_prefix(byte_order_mark_length(source));
  if (form != SourceForm::kUtf8 && !fold) return std::string(source);
  std::string out;
  // A first guess, not a bound: U+00AE takes two bytes in UTF-8 and becomes the three of "(R)".
  out.reserve(source.size());
  DecodeCounts counts;
  append_decoded(out, source, {form == SourceForm::kUtf8, fold}, counts);
  return out;
}

// Folds letters but does not promise pure ASCII: a symbol that cp437 holds and kFolds does not,
// such as U+2500, comes out as its byte 0xC4. The form of `text` is worked out anew on each call,
// so a fragment is judged by its own bytes alone.
std::string fold_to_ascii(std::string_view text) { return source_to_cp437(text, true); }

}  // namespace quaridex::tools
