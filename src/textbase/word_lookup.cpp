#include "textbase/word_lookup.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"
#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

int lookup_word(TextBase& base, std::string_view word) {
  // The key is the word blank-padded to the width of an entry's word field.
  char key[kWordFieldBytes + 1];
  std::snprintf(key, sizeof key, "%-14.14s", std::string(word).c_str());
  static_assert(kWordFieldBytes == 14, "the key format pads to the word field");

  TextModeFile& list = base.list;
  const std::int64_t length = list.length();
  if (length < 0) {
    char message[64];
    std::snprintf(message, sizeof message, "wfh: %d length: %ld\n", list.handle(), static_cast<long>(length));
    platform::fatal_exit(message, 1);
  }

  std::int64_t low = 1;
  // An incomplete tail is never probed, nor an entry past the most a list holds.
  std::int64_t high = std::min<std::int64_t>(length / kWordEntryBytes, kMostWordEntries);
  while (low <= high) {
    const std::int64_t mid = (low + high) / 2;
    char probe[kWordFieldBytes + 1];
    list.seek((mid - 1) * kWordEntryBytes);
    probe[list.read(probe, kWordFieldBytes)] = '\0';
    // strcmp compares the bytes as unsigned values: a blank sorts before every letter.
    const int order = std::strcmp(key, probe);
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      char head[kChainHeadBytes + 1];
      list.skip(kWordGapBytes);
      head[list.read(head, kChainHeadBytes)] = '\0';
      return read_decimal(head);
    }
  }
  return 0;
}

}  // namespace quaridex::textbase
