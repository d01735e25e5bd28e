/*
 * Writes a number's decimal digits with commas placed by the count of digits still to come.
 */
#include "tools/text/numbers.hpp"

namespace quaridex::tools {

std::string with_commas(long n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Without the sign test, -123456 would become "-,123,456".
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace quaridex::tools
