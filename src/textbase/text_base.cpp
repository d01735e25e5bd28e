/*
 * Opens, closes and checks the three files of a text base as one unit. Both open paths first close
 * what the base held, then record the new names, so a TextBase can be reused without an explicit
 * close. Opening from disk is all or nothing, while opening over images has no step that fails.
 */
#include "textbase/text_base.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

bool text_base_open(const TextBase& base) { return base.text.is_open() || base.list.is_open() || base.index.is_open(); }

bool text_in_slot_form(const TextBase& base) {
  if (!base.text.is_open()) return false;
  const std::int64_t length = base.text.length();
  if (length == 0) return true;
  constexpr int kLineEnd = kTextSlotBytes - kTextLineEndBytes;  // bytes 76 and 77
  // Also catches the -1 that length() gives when the size cannot be determined.
  if (length < kLineEnd) return false;
  char line_end[kTextLineEndBytes] = {};
  // Read as stored, since a text-mode read would turn the CR LF into one LF and move the position.
  const int got = base.text.read_bytes(kLineEnd, line_end, kTextLineEndBytes);
  constexpr char kCrLf[kTextLineEndBytes] = {'\r', '\n'};
  for (int i = 0; i < got; ++i) {
    if (line_end[i] != kCrLf[i]) return false;
  }
  // A length of 76 expects 0 bytes, 77 expects the CR alone, 78 or more expects both; a failed
  // read gives 0 and so fails the last two.
  return got == std::min<std::int64_t>(length - kLineEnd, kTextLineEndBytes);
}

int open_text_base_files(TextBase& base, const TextBaseNames& names, std::string* failed) {
  struct Step {
    TextModeFile TextBase::*file;
    std::string TextBaseNames::*name;
  };
  // Text first, then the list, then the index: the order the files are named in.
  constexpr Step kSteps[] = {
      {&TextBase::text, &TextBaseNames::text_name},
      {&TextBase::list, &TextBaseNames::list_name},
      {&TextBase::index, &TextBaseNames::index_name},
  };
  close_text_base(base);
  base.names = names;
  for (const Step& step : kSteps) {
    if (!(base.*step.file).open(base.names.*step.name)) {
      if (failed != nullptr) *failed = base.names.*step.name;
      // Kept because closing the files already opened may overwrite errno.
      const int fault = errno;
      close_text_base(base);
      errno = fault;
      return 0;
    }
  }
  return 1;
}

int open_text_base_images(TextBase& base, const TextBaseNames& names, std::string_view text, std::string_view list,
                          std::string_view index) {
  close_text_base(base);
  base.names = names;
  base.text.open_image(text);
  base.list.open_image(list);
  base.index.open_image(index);
  return 1;
}

TextBaseNames names_of_base(const std::string& name) {
  return {name + std::string(kTextExtension), name + std::string(kListExtension), name + std::string(kIndexExtension)};
}

int open_text_base_named(TextBase& base, const std::string& name, std::string* failed) {
  return open_text_base_files(base, names_of_base(name), failed);
}

void close_text_base(TextBase& base) {
  base.text.close();
  base.list.close();
  base.index.close();
}

}  // namespace quaridex::textbase
