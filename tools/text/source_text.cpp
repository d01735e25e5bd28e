#include "tools/text/source_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

struct Form {
  char32_t code_point;
  const char* ascii;
};

// Letters by their decomposition's base letters, with the few that have none (sharp s,
// ae, o-slash, l-stroke, eth, thorn, dotless i) by their usual ASCII spelling. Sorted.
// This is what ICU's Latin-ASCII writes (kra aside, k here, q there), kept as a table so
// that a text of Latin letters, or a query such as café, never pays the 9 ms that making
// ICU's transform costs; the letters of other scripts go to latin_letters.
constexpr Form kFolds[] = {
    {0x00C0, "A"},   {0x00C1, "A"},   {0x00C2, "A"},  {0x00C3, "A"},  {0x00C4, "A"},  {0x00C5, "A"},  {0x00C6, "AE"},
    {0x00C7, "C"},   {0x00C8, "E"},   {0x00C9, "E"},  {0x00CA, "E"},  {0x00CB, "E"},  {0x00CC, "I"},  {0x00CD, "I"},
    {0x00CE, "I"},   {0x00CF, "I"},   {0x00D0, "D"},  {0x00D1, "N"},  {0x00D2, "O"},  {0x00D3, "O"},  {0x00D4, "O"},
    {0x00D5, "O"},   {0x00D6, "O"},   {0x00D8, "O"},  {0x00D9, "U"},  {0x00DA, "U"},  {0x00DB, "U"},  {0x00DC, "U"},
    {0x00DD, "Y"},   {0x00DE, "TH"},  {0x00DF, "ss"}, {0x00E0, "a"},  {0x00E1, "a"},  {0x00E2, "a"},  {0x00E3, "a"},
    {0x00E4, "a"},   {0x00E5, "a"},   {0x00E6, "ae"}, {0x00E7, "c"},  {0x00E8, "e"},  {0x00E9, "e"},  {0x00EA, "e"},
    {0x00EB, "e"},   {0x00EC, "i"},   {0x00ED, "i"},  {0x00EE, "i"},  {0x00EF, "i"},  {0x00F0, "d"},  {0x00F1, "n"},
    {0x00F2, "o"},   {0x00F3, "o"},   {0x00F4, "o"},  {0x00F5, "o"},  {0x00F6, "o"},  {0x00F8, "o"},  {0x00F9, "u"},
    {0x00FA, "u"},   {0x00FB, "u"},   {0x00FC, "u"},  {0x00FD, "y"},  {0x00FE, "th"}, {0x00FF, "y"},  {0x0100, "A"},
    {0x0101, "a"},   {0x0102, "A"},   {0x0103, "a"},  {0x0104, "A"},  {0x0105, "a"},  {0x0106, "C"},  {0x0107, "c"},
    {0x0108, "C"},   {0x0109, "c"},   {0x010A, "C"},  {0x010B, "c"},  {0x010C, "C"},  {0x010D, "c"},  {0x010E, "D"},
    {0x010F, "d"},   {0x0110, "D"},   {0x0111, "d"},  {0x0112, "E"},  {0x0113, "e"},  {0x0114, "E"},  {0x0115, "e"},
    {0x0116, "E"},   {0x0117, "e"},   {0x0118, "E"},  {0x0119, "e"},  {0x011A, "E"},  {0x011B, "e"},  {0x011C, "G"},
    {0x011D, "g"},   {0x011E, "G"},   {0x011F, "g"},  {0x0120, "G"},  {0x0121, "g"},  {0x0122, "G"},  {0x0123, "g"},
    {0x0124, "H"},   {0x0125, "h"},   {0x0126, "H"},  {0x0127, "h"},  {0x0128, "I"},  {0x0129, "i"},  {0x012A, "I"},
    {0x012B, "i"},   {0x012C, "I"},   {0x012D, "i"},  {0x012E, "I"},  {0x012F, "i"},  {0x0130, "I"},  {0x0131, "i"},
    {0x0132, "IJ"},  {0x0133, "ij"},  {0x0134, "J"},  {0x0135, "j"},  {0x0136, "K"},  {0x0137, "k"},  {0x0138, "k"},
    {0x0139, "L"},   {0x013A, "l"},   {0x013B, "L"},  {0x013C, "l"},  {0x013D, "L"},  {0x013E, "l"},  {0x013F, "L"},
    {0x0140, "l"},   {0x0141, "L"},   {0x0142, "l"},  {0x0143, "N"},  {0x0144, "n"},  {0x0145, "N"},  {0x0146, "n"},
    {0x0147, "N"},   {0x0148, "n"},   {0x014A, "N"},  {0x014B, "n"},  {0x014C, "O"},  {0x014D, "o"},  {0x014E, "O"},
    {0x014F, "o"},   {0x0150, "O"},   {0x0151, "o"},  {0x0152, "OE"}, {0x0153, "oe"}, {0x0154, "R"},  {0x0155, "r"},
    {0x0156, "R"},   {0x0157, "r"},   {0x0158, "R"},  {0x0159, "r"},  {0x015A, "S"},  {0x015B, "s"},  {0x015C, "S"},
    {0x015D, "s"},   {0x015E, "S"},   {0x015F, "s"},  {0x0160, "S"},  {0x0161, "s"},  {0x0162, "T"},  {0x0163, "t"},
    {0x0164, "T"},   {0x0165, "t"},   {0x0166, "T"},  {0x0167, "t"},  {0x0168, "U"},  {0x0169, "u"},  {0x016A, "U"},
    {0x016B, "u"},   {0x016C, "U"},   {0x016D, "u"},  {0x016E, "U"},  {0x016F, "u"},  {0x0170, "U"},  {0x0171, "u"},
    {0x0172, "U"},   {0x0173, "u"},   {0x0174, "W"},  {0x0175, "w"},  {0x0176, "Y"},  {0x0177, "y"},  {0x0178, "Y"},
    {0x0179, "Z"},   {0x017A, "z"},   {0x017B, "Z"},  {0x017C, "z"},  {0x017D, "Z"},  {0x017E, "z"},  {0x017F, "s"},
    {0x0180, "b"},   {0x0181, "B"},   {0x0189, "D"},  {0x018A, "D"},  {0x0191, "F"},  {0x0192, "f"},  {0x0197, "I"},
    {0x019A, "l"},   {0x019D, "N"},   {0x019E, "n"},  {0x01A0, "O"},  {0x01A1, "o"},  {0x01AF, "U"},  {0x01B0, "u"},
    {0x01B5, "Z"},   {0x01B6, "z"},   {0x01C4, "DZ"}, {0x01C5, "Dz"}, {0x01C6, "dz"}, {0x01C7, "LJ"}, {0x01C8, "Lj"},
    {0x01C9, "lj"},  {0x01CA, "NJ"},  {0x01CB, "Nj"}, {0x01CC, "nj"}, {0x01CD, "A"},  {0x01CE, "a"},  {0x01CF, "I"},
    {0x01D0, "i"},   {0x01D1, "O"},   {0x01D2, "o"},  {0x01D3, "U"},  {0x01D4, "u"},  {0x01D5, "U"},  {0x01D6, "u"},
    {0x01D7, "U"},   {0x01D8, "u"},   {0x01D9, "U"},  {0x01DA, "u"},  {0x01DB, "U"},  {0x01DC, "u"},  {0x01DE, "A"},
    {0x01DF, "a"},   {0x01E0, "A"},   {0x01E1, "a"},  {0x01E4, "G"},  {0x01E5, "g"},  {0x01E6, "G"},  {0x01E7, "g"},
    {0x01E8, "K"},   {0x01E9, "k"},   {0x01EA, "O"},  {0x01EB, "o"},  {0x01EC, "O"},  {0x01ED, "o"},  {0x01F0, "j"},
    {0x01F1, "DZ"},  {0x01F2, "Dz"},  {0x01F3, "dz"}, {0x01F4, "G"},  {0x01F5, "g"},  {0x01F8, "N"},  {0x01F9, "n"},
    {0x01FA, "A"},   {0x01FB, "a"},   {0x0200, "A"},  {0x0201, "a"},  {0x0202, "A"},  {0x0203, "a"},  {0x0204, "E"},
    {0x0205, "e"},   {0x0206, "E"},   {0x0207, "e"},  {0x0208, "I"},  {0x0209, "i"},  {0x020A, "I"},  {0x020B, "i"},
    {0x020C, "O"},   {0x020D, "o"},   {0x020E, "O"},  {0x020F, "o"},  {0x0210, "R"},  {0x0211, "r"},  {0x0212, "R"},
    {0x0213, "r"},   {0x0214, "U"},   {0x0215, "u"},  {0x0216, "U"},  {0x0217, "u"},  {0x0218, "S"},  {0x0219, "s"},
    {0x021A, "T"},   {0x021B, "t"},   {0x021E, "H"},  {0x021F, "h"},  {0x0226, "A"},  {0x0227, "a"},  {0x0228, "E"},
    {0x0229, "e"},   {0x022A, "O"},   {0x022B, "o"},  {0x022C, "O"},  {0x022D, "o"},  {0x022E, "O"},  {0x022F, "o"},
    {0x0230, "O"},   {0x0231, "o"},   {0x0232, "Y"},  {0x0233, "y"},  {0x023A, "A"},  {0x023B, "C"},  {0x023C, "c"},
    {0x023D, "L"},   {0x023E, "T"},   {0x0246, "E"},  {0x0247, "e"},  {0x0248, "J"},  {0x0249, "j"},  {0x024C, "R"},
    {0x024D, "r"},   {0x024E, "Y"},   {0x024F, "y"},  {0x1E00, "A"},  {0x1E01, "a"},  {0x1E02, "B"},  {0x1E03, "b"},
    {0x1E04, "B"},   {0x1E05, "b"},   {0x1E06, "B"},  {0x1E07, "b"},  {0x1E08, "C"},  {0x1E09, "c"},  {0x1E0A, "D"},
    {0x1E0B, "d"},   {0x1E0C, "D"},   {0x1E0D, "d"},  {0x1E0E, "D"},  {0x1E0F, "d"},  {0x1E10, "D"},  {0x1E11, "d"},
    {0x1E12, "D"},   {0x1E13, "d"},   {0x1E14, "E"},  {0x1E15, "e"},  {0x1E16, "E"},  {0x1E17, "e"},  {0x1E18, "E"},
    {0x1E19, "e"},   {0x1E1A, "E"},   {0x1E1B, "e"},  {0x1E1C, "E"},  {0x1E1D, "e"},  {0x1E1E, "F"},  {0x1E1F, "f"},
    {0x1E20, "G"},   {0x1E21, "g"},   {0x1E22, "H"},  {0x1E23, "h"},  {0x1E24, "H"},  {0x1E25, "h"},  {0x1E26, "H"},
    {0x1E27, "h"},   {0x1E28, "H"},   {0x1E29, "h"},  {0x1E2A, "H"},  {0x1E2B, "h"},  {0x1E2C, "I"},  {0x1E2D, "i"},
    {0x1E2E, "I"},   {0x1E2F, "i"},   {0x1E30, "K"},  {0x1E31, "k"},  {0x1E32, "K"},  {0x1E33, "k"},  {0x1E34, "K"},
    {0x1E35, "k"},   {0x1E36, "L"},   {0x1E37, "l"},  {0x1E38, "L"},  {0x1E39, "l"},  {0x1E3A, "L"},  {0x1E3B, "l"},
    {0x1E3C, "L"},   {0x1E3D, "l"},   {0x1E3E, "M"},  {0x1E3F, "m"},  {0x1E40, "M"},  {0x1E41, "m"},  {0x1E42, "M"},
    {0x1E43, "m"},   {0x1E44, "N"},   {0x1E45, "n"},  {0x1E46, "N"},  {0x1E47, "n"},  {0x1E48, "N"},  {0x1E49, "n"},
    {0x1E4A, "N"},   {0x1E4B, "n"},   {0x1E4C, "O"},  {0x1E4D, "o"},  {0x1E4E, "O"},  {0x1E4F, "o"},  {0x1E50, "O"},
    {0x1E51, "o"},   {0x1E52, "O"},   {0x1E53, "o"},  {0x1E54, "P"},  {0x1E55, "p"},  {0x1E56, "P"},  {0x1E57, "p"},
    {0x1E58, "R"},   {0x1E59, "r"},   {0x1E5A, "R"},  {0x1E5B, "r"},  {0x1E5C, "R"},  {0x1E5D, "r"},  {0x1E5E, "R"},
    {0x1E5F, "r"},   {0x1E60, "S"},   {0x1E61, "s"},  {0x1E62, "S"},  {0x1E63, "s"},  {0x1E64, "S"},  {0x1E65, "s"},
    {0x1E66, "S"},   {0x1E67, "s"},   {0x1E68, "S"},  {0x1E69, "s"},  {0x1E6A, "T"},  {0x1E6B, "t"},  {0x1E6C, "T"},
    {0x1E6D, "t"},   {0x1E6E, "T"},   {0x1E6F, "t"},  {0x1E70, "T"},  {0x1E71, "t"},  {0x1E72, "U"},  {0x1E73, "u"},
    {0x1E74, "U"},   {0x1E75, "u"},   {0x1E76, "U"},  {0x1E77, "u"},  {0x1E78, "U"},  {0x1E79, "u"},  {0x1E7A, "U"},
    {0x1E7B, "u"},   {0x1E7C, "V"},   {0x1E7D, "v"},  {0x1E7E, "V"},  {0x1E7F, "v"},  {0x1E80, "W"},  {0x1E81, "w"},
    {0x1E82, "W"},   {0x1E83, "w"},   {0x1E84, "W"},  {0x1E85, "w"},  {0x1E86, "W"},  {0x1E87, "w"},  {0x1E88, "W"},
    {0x1E89, "w"},   {0x1E8A, "X"},   {0x1E8B, "x"},  {0x1E8C, "X"},  {0x1E8D, "x"},  {0x1E8E, "Y"},  {0x1E8F, "y"},
    {0x1E90, "Z"},   {0x1E91, "z"},   {0x1E92, "Z"},  {0x1E93, "z"},  {0x1E94, "Z"},  {0x1E95, "z"},  {0x1E96, "h"},
    {0x1E97, "t"},   {0x1E98, "w"},   {0x1E99, "y"},  {0x1E9B, "s"},  {0x1E9E, "SS"}, {0x1EA0, "A"},  {0x1EA1, "a"},
    {0x1EA2, "A"},   {0x1EA3, "a"},   {0x1EA4, "A"},  {0x1EA5, "a"},  {0x1EA6, "A"},  {0x1EA7, "a"},  {0x1EA8, "A"},
    {0x1EA9, "a"},   {0x1EAA, "A"},   {0x1EAB, "a"},  {0x1EAC, "A"},  {0x1EAD, "a"},  {0x1EAE, "A"},  {0x1EAF, "a"},
    {0x1EB0, "A"},   {0x1EB1, "a"},   {0x1EB2, "A"},  {0x1EB3, "a"},  {0x1EB4, "A"},  {0x1EB5, "a"},  {0x1EB6, "A"},
    {0x1EB7, "a"},   {0x1EB8, "E"},   {0x1EB9, "e"},  {0x1EBA, "E"},  {0x1EBB, "e"},  {0x1EBC, "E"},  {0x1EBD, "e"},
    {0x1EBE, "E"},   {0x1EBF, "e"},   {0x1EC0, "E"},  {0x1EC1, "e"},  {0x1EC2, "E"},  {0x1EC3, "e"},  {0x1EC4, "E"},
    {0x1EC5, "e"},   {0x1EC6, "E"},   {0x1EC7, "e"},  {0x1EC8, "I"},  {0x1EC9, "i"},  {0x1ECA, "I"},  {0x1ECB, "i"},
    {0x1ECC, "O"},   {0x1ECD, "o"},   {0x1ECE, "O"},  {0x1ECF, "o"},  {0x1ED0, "O"},  {0x1ED1, "o"},  {0x1ED2, "O"},
    {0x1ED3, "o"},   {0x1ED4, "O"},   {0x1ED5, "o"},  {0x1ED6, "O"},  {0x1ED7, "o"},  {0x1ED8, "O"},  {0x1ED9, "o"},
    {0x1EDA, "O"},   {0x1EDB, "o"},   {0x1EDC, "O"},  {0x1EDD, "o"},  {0x1EDE, "O"},  {0x1EDF, "o"},  {0x1EE0, "O"},
    {0x1EE1, "o"},   {0x1EE2, "O"},   {0x1EE3, "o"},  {0x1EE4, "U"},  {0x1EE5, "u"},  {0x1EE6, "U"},  {0x1EE7, "u"},
    {0x1EE8, "U"},   {0x1EE9, "u"},   {0x1EEA, "U"},  {0x1EEB, "u"},  {0x1EEC, "U"},  {0x1EED, "u"},  {0x1EEE, "U"},
    {0x1EEF, "u"},   {0x1EF0, "U"},   {0x1EF1, "u"},  {0x1EF2, "Y"},  {0x1EF3, "y"},  {0x1EF4, "Y"},  {0x1EF5, "y"},
    {0x1EF6, "Y"},   {0x1EF7, "y"},   {0x1EF8, "Y"},  {0x1EF9, "y"},  {0xFB00, "ff"}, {0xFB01, "fi"}, {0xFB02, "fl"},
    {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"}, {0xFB06, "st"},
};

// Characters that a UTF-8 source holds for typography: their ASCII forms. Sorted. ICU's
// Latin-ASCII leaves most of them as they are (superscripts, bullets, the euro sign, the
// zero-width characters), so they are not its job.
constexpr Form kNearestAscii[] = {
    {0x00A0, " "},  {0x00A9, "(C)"}, {0x00AD, ""},    {0x00AE, "(R)"}, {0x00B3, "3"},  {0x00B4, "'"},   {0x00B8, ","},
    {0x00B9, "1"},  {0x00BE, "3/4"}, {0x00D7, "x"},   {0x02B9, "'"},   {0x02BA, "\""}, {0x02BC, "'"},   {0x02C6, "^"},
    {0x02C8, "'"},  {0x02DC, "~"},   {0x1680, " "},   {0x2000, " "},   {0x2001, " "},  {0x2002, " "},   {0x2003, " "},
    {0x2004, " "},  {0x2005, " "},   {0x2006, " "},   {0x2007, " "},   {0x2008, " "},  {0x2009, " "},   {0x200A, " "},
    {0x200B, ""},   {0x200C, ""},    {0x200D, ""},    {0x2010, "-"},   {0x2011, "-"},  {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "-"},  {0x2015, "-"},   {0x2016, "||"},  {0x2017, "_"},   {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},  {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""}, {0x2022, "*"},   {0x2023, "*"},
    {0x2024, "."},  {0x2025, ".."},  {0x2026, "..."}, {0x2027, "-"},   {0x2028, " "},  {0x2029, " "},   {0x202F, " "},
    {0x2032, "'"},  {0x2033, "\""},  {0x2034, "'''"}, {0x2035, "'"},   {0x2036, "\""}, {0x2037, "'''"}, {0x2039, "<"},
    {0x203A, ">"},  {0x203C, "!!"},  {0x2043, "-"},   {0x2044, "/"},   {0x2047, "??"}, {0x2048, "?!"},  {0x2049, "!?"},
    {0x205F, " "},  {0x2060, ""},    {0x2070, "0"},   {0x2074, "4"},   {0x2075, "5"},  {0x2076, "6"},   {0x2077, "7"},
    {0x2078, "8"},  {0x2079, "9"},   {0x2080, "0"},   {0x2081, "1"},   {0x2082, "2"},  {0x2083, "3"},   {0x2084, "4"},
    {0x2085, "5"},  {0x2086, "6"},   {0x2087, "7"},   {0x2088, "8"},   {0x2089, "9"},  {0x20AC, "EUR"}, {0x2122, "TM"},
    {0x2190, "<-"}, {0x2192, "->"},  {0x2194, "<->"}, {0x21D0, "<="},  {0x21D2, "=>"}, {0x2212, "-"},   {0x2215, "/"},
    {0x2217, "*"},  {0x2223, "|"},   {0x2236, ":"},   {0x223C, "~"},   {0x25CF, "*"},  {0x25E6, "*"},   {0x2E3A, "-"},
    {0x3000, " "},  {0xFEFF, ""},
};

template <std::size_t N>
constexpr bool sorted(const Form (&table)[N]) {
  for (std::size_t i = 1; i < N; ++i) {
    if (table[i - 1].code_point >= table[i].code_point) return false;
  }
  return true;
}
static_assert(sorted(kFolds) && sorted(kNearestAscii), "the tables are searched by halves");

template <std::size_t N>
const char* look_up(const Form (&table)[N], char32_t code_point) {
  const Form* end = table + N;
  const Form* at =
      std::lower_bound(table, end, code_point, [](const Form& f, char32_t cp) { return f.code_point < cp; });
  return at != end && at->code_point == code_point ? at->ascii : nullptr;
}

// The cp437 bytes 128 and above by their code points, for a search by halves.
struct Cp437Byte {
  char32_t code_point;
  std::uint8_t byte;
};
const std::array<Cp437Byte, 128>& cp437_by_code_point() {
  static const std::array<Cp437Byte, 128> table = [] {
    std::array<Cp437Byte, 128> t{};
    for (int b = 128; b < 256; ++b) {
      t[static_cast<std::size_t>(b - 128)] = {platform::cp437_to_unicode(static_cast<std::uint8_t>(b)),
                                              static_cast<std::uint8_t>(b)};
    }
    std::sort(t.begin(), t.end(), [](const Cp437Byte& x, const Cp437Byte& y) { return x.code_point < y.code_point; });
    return t;
  }();
  return table;
}

std::optional<std::uint8_t> cp437_byte(char32_t code_point) {
  const auto& table = cp437_by_code_point();
  const auto at = std::lower_bound(table.begin(), table.end(), code_point,
                                   [](const Cp437Byte& e, char32_t cp) { return e.code_point < cp; });
  if (at == table.end() || at->code_point != code_point) return std::nullopt;
  return at->byte;
}

bool is_utf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    // Runs of ASCII, most of any text, eight bytes at a time.
    while (at + 8 <= s.size()) {
      std::uint64_t eight;
      std::memcpy(&eight, s.data() + at, 8);
      if ((eight & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    if (at >= s.size()) break;
    if (!decode_utf8(s, at)) return false;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80u) == 0; });
}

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
    if (const char* folded = look_up(kFolds, cp)) {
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
  if (const char* folded = look_up(kFolds, cp)) {
    out += folded;
    return true;
  }
  return false;
}

bool letter_or_digit(char32_t cp) {
  return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9');
}

}  // namespace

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
  if (at + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(at + static_cast<std::size_t>(i));
    if ((c & 0xC0u) != 0x80u) return std::nullopt;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[static_cast<std::size_t>(extra)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

std::string_view fold_to_ascii(char32_t code_point) {
  const char* folded = look_up(kFolds, code_point);
  return folded == nullptr ? std::string_view() : std::string_view(folded);
}

std::optional<std::string_view> nearest_ascii(char32_t code_point) {
  if (const char* ascii = look_up(kNearestAscii, code_point)) return std::string_view(ascii);
  if (is_combining_mark(code_point)) return std::string_view();
  // The fullwidth forms of ASCII.
  static constexpr std::string_view kPrintable =
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  if (code_point >= 0xFF01 && code_point <= 0xFF5E) return kPrintable.substr(code_point - 0xFF01, 1);
  return std::nullopt;
}

std::size_t byte_order_mark_length(std::string_view source) { return source.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0; }

SourceForm source_form(std::string_view source) {
  constexpr auto kSlot = static_cast<std::size_t>(tb::kTextSlotBytes);
  constexpr auto kText = static_cast<std::size_t>(tb::kTextCharacters);
  constexpr auto kPrefix = static_cast<std::size_t>(tb::kTextPrefixBytes);
  const std::size_t tail = source.size() % kSlot;
  if (source.size() >= kSlot && (tail == 0 || tail == kSlot - 2)) {
    bool slots = true;
    for (std::size_t at = 0; slots && at < source.size(); at += kSlot) {
      const std::string_view slot = source.substr(at, kSlot);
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
    const char* folded = decoding.fold && b >= 0x80 ? look_up(kFolds, platform::cp437_to_unicode(b)) : nullptr;
    if (folded != nullptr) {
      out += folded;
      ++counts.folded;
    } else {
      out += c;
    }
  }
}

std::string source_to_cp437(std::string_view source, bool fold) {
  const SourceForm form = source_form(source);
  if (form == SourceForm::kUtf8) source.remove_prefix(byte_order_mark_length(source));
  if (form != SourceForm::kUtf8 && !fold) return std::string(source);
  std::string out;
  out.reserve(source.size());
  DecodeCounts counts;
  append_decoded(out, source, {form == SourceForm::kUtf8, fold}, counts);
  return out;
}

std::string fold_to_ascii(std::string_view text) { return source_to_cp437(text, true); }

}  // namespace quaridex::tools
