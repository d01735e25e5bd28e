#pragma once
// The columns of a set's row before its excerpt, which every way of listing a set's rows
// writes alike: the running number through the set, then VOLUME:LINE.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quaridex::tools {

// The most bytes put_volume_row_prefix writes besides the label's.
inline constexpr std::size_t kRowPrefixRoom = 2 * (1 + 20 + 8) + 1;

// The running number in 7 columns and VOLUME:LINE padded to the excerpt's column
// ("12     KJV3:1234  "), appended to `out`; the label is already escaped.
void append_volume_row_prefix(std::string& out, std::int64_t id, std::string_view shown_label, std::int64_t line);

// The same written at `at`, returning the end. REQUIRES: room for the label and
// kRowPrefixRoom more bytes from `at`.
char* put_volume_row_prefix(char* at, std::int64_t id, std::string_view shown_label, std::int64_t line);

}  // namespace quaridex::tools
