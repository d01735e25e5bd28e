#pragma once
// Dispersion of a scanned source, for the tests of words and plot: each part's occurrences and
// each word's occurrences by part, counted from a ScannedText with a part for every line, and
// Gries' DP written out from its definition. It shares no code with tools/stats.
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/concordance_scan.hpp"

namespace quaridex::testing {

struct ScannedParts {
  std::vector<long long> sizes;                          // every occurrence of the part's lines
  std::map<std::string, std::vector<long long>> counts;  // each word's occurrences by part
};

// `part_of` gives the part (from 0) of a line (from 1).
inline ScannedParts scan_parts(const ScannedText& scan, int parts, const std::function<int(int)>& part_of) {
  ScannedParts p;
  p.sizes.assign(static_cast<std::size_t>(parts), 0);
  for (int line = 1; line <= scan.line_count(); ++line) {
    const auto part = static_cast<std::size_t>(part_of(line));
    for (const std::string& word : scan.lines[static_cast<std::size_t>(line) - 1]) {
      ++p.sizes[part];
      auto& counts = p.counts[word];
      counts.resize(static_cast<std::size_t>(parts), 0);
      ++counts[part];
    }
  }
  return p;
}

// K equal parts of the lines: line l of L in part floor((l - 1) * K / L).
inline ScannedParts scan_equal_parts(const ScannedText& scan, int parts) {
  const long long lines = scan.line_count();
  return scan_parts(scan, parts, [&](int line) { return static_cast<int>((line - 1) * parts / lines); });
}

// The scan's lines by the volume each is in, where volume v + 1 starts at line starts[v]
// (the listing's source lines: the tests' texts wrap no line, so these are the set's lines).
inline ScannedParts scan_volume_parts(const ScannedText& scan, const std::vector<int>& starts) {
  const int volumes = static_cast<int>(starts.size());
  return scan_parts(scan, volumes, [&](int line) {
    int v = 0;
    while (v + 1 < volumes && starts[static_cast<std::size_t>(v) + 1] <= line) ++v;
    return v;
  });
}

// DP = 1/2 * sum over the parts of |v_i / f - s_i|, s_i the part's share of all occurrences.
inline double scanned_dp(const std::vector<long long>& v, const std::vector<long long>& sizes) {
  long long f = 0, all = 0;
  for (const long long n : v) f += n;
  for (const long long n : sizes) all += n;
  if (f == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    sum += std::fabs(static_cast<double>(v[i]) / static_cast<double>(f) -
                     static_cast<double>(sizes[i]) / static_cast<double>(all));
  }
  return sum / 2;
}

inline int scanned_range(const std::vector<long long>& v) {
  int range = 0;
  for (const long long n : v) range += n > 0 ? 1 : 0;
  return range;
}

}  // namespace quaridex::testing
