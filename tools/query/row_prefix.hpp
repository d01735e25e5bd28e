#pragma once
// The columns of a set's row before its excerpt, which every way of listing a set's rows
// writes alike: the running number through the set, then VOLUME:LINE.
#include <cstdint>
#include <string>
#include <string_view>

namespace quaridex::tools {

// The running number in 7 columns and VOLUME:LINE padded to the excerpt's column
// ("12     KJV3:1234  "), appended to `out`; the label is already escaped.
void append_volume_row_prefix(std::string& out, std::int64_t id, std::string_view shown_label, std::int64_t line);

}  // namespace quaridex::tools
