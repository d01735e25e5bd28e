/*
 * Divides a text into parts, places occurrences in them and measures how evenly a word falls
 * across them. plan_parts fixes the division and zeroes the sizes; add_part_sizes must then run
 * once over each volume before dispersion_dp weighs a word's PartCounts against those sizes. Both
 * sides must number their parts by the same TextParts.
 */
#include "tools/stats/dispersion.hpp"

#include <algorithm>

#include "tools/cli/messages.hpp"
#include "tools/stats/measures.hpp"

namespace quaridex::tools {

int cell_of_line(int line, int lines, int cells) {
  return static_cast<int>(static_cast<long long>(line - 1) * cells / lines);
}

int first_line_of_cell(int cell, int lines, int cells) {
  // The smallest line l with (l - 1) * cells / lines >= cell.
  return static_cast<int>((static_cast<long long>(cell) * lines + cells - 1) / cells) + 1;
}

bool read_parts(const std::string& text, int& parts) {
  if (text == "texts") {
    parts = kPartsByText;
    return true;
  }
  // At most nine digits keep std::stoi within int, so it cannot throw.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  parts = std::stoi(text);
  return parts >= 2;
}

bool plan_parts(const std::vector<int>& volume_lines, bool is_set, int requested, TextParts& parts,
                const std::vector<int>& volume_texts) {
  parts = TextParts{};
  parts.volume_lines = volume_lines;
  for (const int lines : volume_lines) {
    parts.offsets.push_back(parts.lines);
    parts.lines += lines;
  }
  // kPartsByText is negative and so passes this test. On false, count stays 0 and sizes empty.
  if (requested > parts.lines) return false;
  // A set of texts is parted by its texts unless equal parts are asked for: its volumes fall
  // where a text or a base ends.
  if (!volume_texts.empty() && requested <= 0) {
    parts.volume_part = volume_texts;
    // Takes the last volume's text as the highest, so volume_texts must not descend.
    parts.count = volume_texts.back() + 1;
  } else if (requested > 0) {
    parts.count = requested;
  } else if (is_set && volume_lines.size() >= 2) {
    parts.by_volume = true;
    parts.count = static_cast<int>(volume_lines.size());
  } else {
    // An empty text still gets one part, the part 0 that part_of_line returns for it.
    parts.count = std::clamp(parts.lines, 1, kDefaultParts);
  }
  parts.sizes.assign(static_cast<std::size_t>(parts.count), 0);
  return true;
}

std::string parts_name(const TextParts& parts) {
  return std::to_string(parts.count) + (!parts.volume_part.empty() ? " texts"
                                        : parts.by_volume          ? " volumes"
                                                                   : " parts");
}

std::string too_many_parts_message(const std::string& file, int lines, int parts) {
  return tool_message(file, "", counted(lines, "line", "lines") + " cannot make " + std::to_string(parts) + " parts");
}

int part_of_line(const TextParts& parts, std::size_t volume, int line) {
  if (!parts.volume_part.empty()) return parts.volume_part[volume];
  if (parts.by_volume) return static_cast<int>(volume);
  if (parts.lines == 0) return 0;
  const int within = std::clamp(line, 1, std::max(1, parts.volume_lines[volume]));
  const int through = std::min(parts.offsets[volume] + within, parts.lines);
  return cell_of_line(through, parts.lines, parts.count);
}

void add_part_sizes(std::span<const int> lines, std::size_t volume, TextParts& parts) {
  for (const int line : lines) ++parts.sizes[static_cast<std::size_t>(part_of_line(parts, volume, line))];
}

void PartCounts::add(int part, std::int64_t n) {
  total += n;
  // Occurrences come in text order, so a part is nearly always the last one or a new last.
  const auto at = std::lower_bound(held.begin(), held.end(), part);
  // Taken as an index because the insert into held invalidates `at`, and counts needs the same
  // position to stay parallel.
  const auto k = at - held.begin();
  if (at != held.end() && *at == part) {
    counts[static_cast<std::size_t>(k)] += n;
    return;
  }
  held.insert(at, part);
  counts.insert(counts.begin() + k, n);
}

double dispersion_dp(const PartCounts& counts, const TextParts& parts) {
  return deviation_of_proportions(counts.held, counts.counts, parts.sizes);
}

}  // namespace quaridex::tools
