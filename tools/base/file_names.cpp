/*
 * Builds and takes apart the file names of bases and sets as pure string work, without looking at
 * the disk. Each test matches the whole name, stem, number and extension or mark and suffix, and
 * answers false, an empty string or 0 where any part is off. The set tests rest on volume_number,
 * so what it refuses as a label is no volume's file either.
 */
#include "tools/base/file_names.hpp"

#include "textbase/base_guard.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/metadata.hpp"
#include "tools/base/source_map.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

bool is_temporary_suffix(std::string_view suffix) {
  if (suffix.size() != kTemporarySuffixLength) return false;
  for (const char c : suffix) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

std::string temporary_target(std::string_view entry) {
  const std::size_t marked = kTemporaryMark.size() + kTemporarySuffixLength;
  // Mark and suffix take 11 characters: "B.TXT.tmp-a1B2c3" (16) leaves "B.TXT", and an entry of 11
  // or fewer would leave no target.
  if (entry.size() <= marked || entry.find('/') != std::string_view::npos) return {};
  const std::string_view target = entry.substr(0, entry.size() - marked);
  if (entry.substr(target.size(), kTemporaryMark.size()) != kTemporaryMark ||
      !is_temporary_suffix(entry.substr(entry.size() - kTemporarySuffixLength))) {
    return {};
  }
  return std::string(target);
}

std::string volume_label(std::string_view stem, int k) { return std::string(stem) + std::to_string(k); }

int volume_number(std::string_view stem, std::string_view label) {
  if (stem.empty() || label.size() <= stem.size() || label.substr(0, stem.size()) != stem) return 0;
  const std::string_view digits = label.substr(stem.size());
  // Nine digits at most keep k within a 32-bit int. Refusing a leading zero gives each volume one
  // label: KJV12 gives 12, KJV0 and KJV01 give 0.
  if (digits.size() > 9 || digits[0] == '0') return 0;
  int k = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    k = k * 10 + (c - '0');
  }
  return k;
}

int volume_file_number(std::string_view stem, std::string_view entry) {
  for (const std::string_view extension :
       {tb::kTextExtension, tb::kListExtension, tb::kIndexExtension, kSourceMapExtension}) {
    if (entry.size() > extension.size() && entry.substr(entry.size() - extension.size()) == extension) {
      return volume_number(stem, entry.substr(0, entry.size() - extension.size()));
    }
  }
  return 0;
}

bool is_set_file(std::string_view stem, std::string_view entry) {
  return entry == std::string(stem) + std::string(tb::kVolumeListingExtension) || is_set_metadata(stem, entry) ||
         volume_file_number(stem, entry) > 0;
}

bool is_set_metadata(std::string_view stem, std::string_view entry) {
  return entry == metadata_file_name(std::string(stem));
}

}  // namespace quaridex::tools
