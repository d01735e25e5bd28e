#include "textbase/text_base.hpp"

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {
TextBase base;
}  // namespace

TextBase& text_base() { return base; }

int open_text_base_files(std::string* failed) {
  struct Step {
    TextModeFile TextBase::*file;
    std::string TextBase::*name;
  };
  // Text first, then the list, then the index: the order the files are named in.
  constexpr Step kSteps[] = {
      {&TextBase::text, &TextBase::text_name},
      {&TextBase::list, &TextBase::list_name},
      {&TextBase::index, &TextBase::index_name},
  };
  close_text_base();
  for (const Step& step : kSteps) {
    if (!(base.*step.file).open(base.*step.name)) {
      if (failed != nullptr) *failed = base.*step.name;
      close_text_base();
      return 0;
    }
  }
  return 1;
}

int open_text_base_named(const std::string& name, std::string* failed) {
  base.text_name = name + std::string(kTextExtension);
  base.list_name = name + std::string(kListExtension);
  base.index_name = name + std::string(kIndexExtension);
  return open_text_base_files(failed);
}

void close_text_base() {
  base.text.close();
  base.list.close();
  base.index.close();
}

void reset_textbase_state() {
  close_text_base();
  base.text_name.clear();
  base.list_name.clear();
  base.index_name.clear();
}

}  // namespace quaridex::textbase
