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

// A running number from 1 in decimal, counted up a digit at a time: a volume's rows are
// numbered one after another, and counting up rarely carries past the last digit.
class RunningDigits {
 public:
  // REQUIRES: first >= 1.
  explicit RunningDigits(std::int64_t first);
  void count_up();
  std::string_view digits() const { return {digits_, length_}; }

 private:
  friend char* put_volume_row_prefix(char* at, const RunningDigits& id, std::string_view shown_label,
                                     std::int64_t line);
  // Room past the digits, so that they are copied as one piece of a fixed length.
  static constexpr std::size_t kRoom = 24;
  char digits_[kRoom] = {};
  std::size_t length_ = 0;
};

// The same written at `at`, returning the end. REQUIRES: room for the label and
// kRowPrefixRoom more bytes from `at`.
char* put_volume_row_prefix(char* at, std::int64_t id, std::string_view shown_label, std::int64_t line);
char* put_volume_row_prefix(char* at, const RunningDigits& id, std::string_view shown_label, std::int64_t line);

}  // namespace quaridex::tools
