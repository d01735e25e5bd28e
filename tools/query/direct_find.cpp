#include "tools/query/direct_find.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/cp437.hpp"
#include "textbase/letter_bits.hpp"
#include "textbase/plain_bytes.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/query/row_prefix.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// Rows are gathered up to this many bytes and then written at once: as many as standard
// output's buffer holds (tools/output/standard_output.hpp), which then writes them as they
// stand instead of copying them.
constexpr std::size_t kWriteBytes = std::size_t{1} << 16;

// Walks and lists one query whose chains were found plain.
class DirectListing {
 public:
  DirectListing(const MappedBase& base, bool raw, std::ostream& out, DirectFindReport& report)
      : text_(base.text.bytes()), raw_(raw), out_(out), report_(report) {
    use_mapped_base(program_base_, base);
  }

  // Lists the row of `entry`; false once the output has failed.
  bool list(tb::ChainEntry entry) {
    const int line_value = tb::entry_line(entry);
    const int word = tb::entry_word(entry);
    // The rows of one line come one after another: its digits and its characters are the
    // same for each, and are taken once.
    const tb::ChainEntry key = tb::entry_line_key(entry);
    if (key != read_.key) {
      read_.key = key;
      const std::uint64_t shown = tb::shown_line_digits(entry);
      std::memcpy(read_.shown_line, &shown, tb::kShownBytes);
      const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
      read_.characters = tb::plain_line(text_, line, read_.bits);
    }
    const char* shown_line = read_.shown_line;
    const std::string_view characters = read_.characters;
    const tb::LineBits& bits = read_.bits;
    ++report_.rows;
    number_.count_up();
    const std::string_view excerpt =
        characters.empty() ? std::string_view() : tb::cut_plain_excerpt(characters, bits, word);
    // As append_printed_row: a row of blank to tilde is its own UTF-8, and goes in place.
    if (!characters.empty() && (raw_ || bits.printable)) {
      char* row = buffer_ + used_;
      const std::size_t length = tb::put_row(row, number_.shown(), shown_line, excerpt);
      row[length] = '\n';
      used_ += length + 1;
    } else {
      list_converted(line_value, word, shown_line, characters.empty() ? nullptr : &excerpt);
    }
    return used_ < kWriteBytes || flush();
  }

  bool flush() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
    return out_.good();
  }

 private:
  // The row of a line that is not plain (`excerpt` null: make_excerpt cuts it) or not all
  // blank to tilde, converted to UTF-8 unless raw. Apart from list, which runs for every
  // row, so that it keeps none of this one's room.
  [[gnu::noinline]] void list_converted(int line_value, int word, const char* shown_line,
                                        const std::string_view* excerpt) {
    char row[tb::kRowCharacters];
    std::size_t length = 0;
    if (excerpt != nullptr) {
      length = tb::put_row(row, number_.shown(), shown_line, *excerpt);
    } else {
      char cut[tb::kExcerptCharacters + 1];
      tb::make_excerpt(program_base_, line_value, word, cut);
      ++report_.rows_cut_by_program;
      length = tb::put_row(row, number_.shown(), shown_line, std::string_view(cut));
    }
    converted_.clear();
    if (raw_) {
      converted_.assign(row, length);
    } else {
      platform::append_cp437_as_utf8(converted_, std::string_view(row, length), false);
    }
    converted_ += '\n';
    std::memcpy(buffer_ + used_, converted_.data(), converted_.size());
    used_ += converted_.size();
  }

  // A row in UTF-8 takes up to three bytes a character.
  static constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 1;

  std::string_view text_;
  tb::TextBase program_base_;  // the same bytes, for the lines only make_excerpt cuts
  bool raw_;
  std::ostream& out_;
  DirectFindReport& report_;
  // The line of the row before: its entry without the word number, the line field's
  // digits as the row shows them, and its characters with what line_bits found in them.
  struct ReadLine {
    tb::ChainEntry key = ~tb::ChainEntry{0};  // no entry's: the entries leave their high bits 0
    char shown_line[tb::kShownBytes] = {};
    std::string_view characters;
    tb::LineBits bits;
  };

  tb::RunningNumber number_;
  ReadLine read_;
  char buffer_[kWriteBytes + kRowRoom];
  std::size_t used_ = 0;
  std::string converted_;
};

// Lists one volume of a set as volume_row prints its rows: the running number through the
// set, VOLUME:LINE and the excerpt. Without `out` the rows are kept in printed() instead, and
// a line whose excerpt only the program's make_excerpt can cut stops the listing there
// (needs_program()), for the page builder to list the volume in its turn.
class VolumeListing {
 public:
  VolumeListing(const MappedBase& base, const VolumeRows& volume, bool raw, std::ostream* out, DirectFindReport& report)
      : text_(base.text.bytes()),
        label_(escape_name(volume.label)),
        rows_before_(volume.rows_before),
        raw_(raw),
        out_(out),
        report_(report) {
    if (out_ != nullptr) {
      printed_.reserve(kWriteBytes + 2 * kRowRoom + label_.size());
      use_mapped_base(program_base_, base);
    }
  }

  bool list(tb::ChainEntry entry) {
    const int line_value = tb::entry_line(entry);
    const int word = tb::entry_word(entry);
    tb::LineBits bits;
    const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
    const std::string_view characters = tb::plain_line(text_, line, bits);
    if (characters.empty() && out_ == nullptr) {
      needs_program_ = true;
      return false;
    }
    ++report_.rows;
    append_volume_row_prefix(printed_, rows_before_ + report_.rows, label_, line_value);
    char cut[tb::kExcerptCharacters + 1];
    std::string_view excerpt;
    if (!characters.empty()) {
      excerpt = tb::cut_plain_excerpt(characters, bits, word);
    } else {
      tb::make_excerpt(program_base_, line_value, word, cut);
      ++report_.rows_cut_by_program;
      excerpt = std::string_view(cut);
    }
    // An excerpt of blank to tilde is its own UTF-8.
    const bool as_it_stands = raw_ || (!characters.empty() && bits.printable);
    while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
    if (as_it_stands) {
      printed_ += excerpt;
    } else {
      platform::append_cp437_as_utf8(printed_, excerpt, false);
    }
    while (!printed_.empty() && printed_.back() == ' ') printed_.pop_back();
    printed_ += '\n';
    return printed_.size() < kWriteBytes || flush();
  }

  bool flush() {
    if (out_ == nullptr) return true;
    out_->write(printed_.data(), static_cast<std::streamsize>(printed_.size()));
    printed_.clear();
    return out_->good();
  }

  bool needs_program() const { return needs_program_; }
  std::string& printed() { return printed_; }
  // The rows are kept in `buffer`, emptied, with room for `rows` rows, most of them plain, so
  // that it is not moved as it grows.
  void keep_in(std::string&& buffer, std::size_t rows) {
    printed_ = std::move(buffer);
    printed_.clear();
    printed_.reserve(rows * (label_.size() + kPlainRowBytes));
  }

 private:
  static constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 48;
  // A plain row without its label: the running number's 7 columns, ":", the line's 6, the
  // excerpt and the line end.
  static constexpr std::size_t kPlainRowBytes = 7 + 1 + 6 + tb::kExcerptCharacters + 1;

  std::string_view text_;
  tb::TextBase program_base_;  // with `out`: the same bytes, for the lines only make_excerpt cuts
  std::string label_;          // escaped
  std::int64_t rows_before_;
  bool raw_;
  std::ostream* out_;
  DirectFindReport& report_;
  std::string printed_;
  bool needs_program_ = false;
};

// Counts the rows, listing none.
class RowCount {
 public:
  explicit RowCount(DirectFindReport& report) : report_(report) {}
  bool list(tb::ChainEntry) {
    ++report_.rows;
    return true;
  }
  bool flush() { return true; }

 private:
  DirectFindReport& report_;
};

// Keeps the rows' entries, in the order they are listed.
class RowEntries {
 public:
  explicit RowEntries(std::vector<tb::ChainEntry>& rows) : rows_(rows) {}
  bool list(tb::ChainEntry entry) {
    rows_.push_back(entry);
    return true;
  }
  bool flush() { return true; }

 private:
  std::vector<tb::ChainEntry>& rows_;
};

// The bytes of a mapped base, for the engine's reader of plain bytes.
tb::BaseBytes bytes_of(const MappedBase& base) { return {base.text.bytes(), base.list.bytes(), base.index.bytes()}; }

// Walks the query's chains as the page builder starts them, reading only `base`'s own bytes.
tb::PlainWalk walk_query(const MappedBase& base, const ParsedQuery& parsed, tb::WalkedQuery& walked) {
  return tb::walk_plain_query(bytes_of(base), parsed.word1, parsed.word2, parsed.op, walked);
}

}  // namespace

// One volume's rows as made ahead.
struct VolumeRowsAhead::Made {
  tb::PlainWalk walk = tb::PlainWalk::kNotPlain;
  bool finished = false;
  std::exception_ptr failure;
  bool ready = false;  // its rows are made, numbered on from rows_before
  std::int64_t rows_before = 0;
  std::vector<tb::ChainEntry> rows;
  std::string printed;
  DirectFindReport report;
  int lines = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> changed_files;
};

VolumeRowsAhead::VolumeRowsAhead(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count_only,
                                 int jobs)
    : target_(target),
      query_(query),
      raw_(raw),
      count_only_(count_only),
      window_(2 * static_cast<std::size_t>(std::clamp(jobs, 1, kMostJobs))),
      made_(target.volumes.size()),
      rows_(target.volumes.size(), -1),
      rows_before_(target.volumes.size()) {
  for (std::unique_ptr<Made>& made : made_) made = std::make_unique<Made>();
  if (!rows_before_.empty()) rows_before_[0] = 0;
  const std::size_t workers = std::min(made_.size(), static_cast<std::size_t>(std::clamp(jobs, 1, kMostJobs)));
  start_threads(workers_, workers, [this](std::size_t) { work(); });
}

VolumeRowsAhead::~VolumeRowsAhead() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void VolumeRowsAhead::number_on(std::size_t v) {
  for (; v + 1 < made_.size() && rows_before_[v] && !rows_before_[v + 1] && rows_[v] >= 0; ++v) {
    rows_before_[v + 1] = *rows_before_[v] + rows_[v];
  }
}

void VolumeRowsAhead::work() {
  for (;;) {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] { return stopping_ || (next_ < made_.size() && next_ < taken_ + window_); });
    if (stopping_ || next_ >= made_.size()) return;
    const std::size_t v = next_++;
    Made& made = *made_[v];
    held.unlock();
    try {
      make(v, made, held);
    } catch (...) {
      // Running out of memory here is running out of memory in the command: the caller takes
      // the failure over at this volume.
      if (!held.owns_lock()) held.lock();
      made.failure = std::current_exception();
      made.ready = false;
    }
    if (!held.owns_lock()) held.lock();
    made.finished = true;
    held.unlock();
    changed_.notify_all();
  }
}

void VolumeRowsAhead::make(std::size_t v, Made& made, std::unique_lock<std::mutex>& held) {
  MappedBase base;
  std::string error;  // the page builder says it, in its turn
  tb::WalkedQuery walked;
  tb::PlainWalk walk = tb::PlainWalk::kNotPlain;
  // A count needs the list and the index; of the text only that it is there and its length.
  const std::string& name = target_.volumes[v].name;
  int text_lines = 0;
  std::string text_warning;
  const bool text_taken = !count_only_ || text_line_count(name, text_lines, error, &text_warning);
  if (text_taken && map_base(name, base, error, count_only_ ? FilesRead::kWordsAndIndex : FilesRead::kAll)) {
    walk = walk_query(base, query_, walked);
    if (walk == tb::PlainWalk::kWalked) {
      RowEntries rows(made.rows);
      tb::list_walked_rows(walked, rows);
    }
  }
  walked = tb::WalkedQuery{};
  // The rows of the volumes before this one: known once each of them is counted, or, after a
  // volume that is not plain (whose rows the page builder counts only as it lists them), once
  // the caller takes this one.
  held.lock();
  made.walk = walk;
  if (walk != tb::PlainWalk::kNotPlain) rows_[v] = static_cast<std::int64_t>(made.rows.size());
  number_on(v == 0 ? 0 : v - 1);
  number_on(v);
  changed_.notify_all();
  if (walk != tb::PlainWalk::kWalked) {
    made.changed_files = base.changed_files();
    return;
  }
  changed_.wait(held, [&] { return stopping_ || rows_before_[v].has_value(); });
  if (stopping_) return;
  made.rows_before = *rows_before_[v];
  held.unlock();
  made.report.taken = true;
  made.report.made_ahead = true;
  made.lines = count_only_ ? text_lines : base.image().line_count();
  if (!text_warning.empty()) made.warnings.push_back(text_warning);
  made.warnings.insert(made.warnings.end(), base.warnings.begin(), base.warnings.end());
  bool whole = true;
  if (count_only_) {
    made.report.rows = static_cast<std::int64_t>(made.rows.size());
  } else {
    const VolumeRows volume{target_.volumes[v].label, made.rows_before, false};
    VolumeListing listing(base, volume, raw_, nullptr, made.report);
    std::string buffer;
    held.lock();
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
    held.unlock();
    listing.keep_in(std::move(buffer), made.rows.size());
    for (const tb::ChainEntry entry : made.rows) {
      if (!listing.list(entry)) break;
    }
    made.printed = std::move(listing.printed());
    whole = !listing.needs_program();
  }
  // A file that shrank while it was read is named as one job names it. Read again by the
  // caller, the shorter file would go unnamed.
  made.changed_files = base.changed_files();
  held.lock();
  made.ready = whole;
}

void VolumeRowsAhead::give_back(std::string&& printed) {
  const std::lock_guard<std::mutex> held(lock_);
  if (spare_.size() < window_) spare_.push_back(std::move(printed));
}

bool VolumeRowsAhead::take(std::size_t v, std::int64_t rows_before, Taken& taken) {
  if (workers_.size() == 0) return false;  // no thread could be had: nothing is made ahead
  std::unique_lock<std::mutex> held(lock_);
  if (!rows_before_[v]) {
    rows_before_[v] = rows_before;
    number_on(v);
  }
  changed_.notify_all();
  changed_.wait(held, [&] { return made_[v]->finished; });
  std::unique_ptr<Made> made = std::move(made_[v]);
  if (made->failure) std::rethrow_exception(made->failure);
  taken_ = v + 1;
  held.unlock();
  changed_.notify_all();
  // A volume read again by the caller finds its files as they are now: a change met here is
  // its to name all the same.
  taken.changed_files = std::move(made->changed_files);
  if (!made->ready || made->rows_before != rows_before) return false;
  taken.printed = std::move(made->printed);
  taken.report = made->report;
  taken.lines = made->lines;
  taken.warnings = std::move(made->warnings);
  return true;
}

namespace {

// Whether the line of every row is one plain_line takes: then no excerpt is the program's
// own make_excerpt's to cut, and no line's text is other than its 72 characters.
bool lines_all_plain(std::string_view text, const std::vector<tb::ChainEntry>& rows) {
  int last = 0;
  for (const tb::ChainEntry entry : rows) {
    const int line = std::max(1, tb::entry_line(entry));  // read_text_line's rule
    if (line == last) continue;
    last = line;
    tb::LineBits bits;
    if (tb::plain_line(text, line, bits).empty()) return false;
  }
  return true;
}

}  // namespace

bool direct_rows(const MappedBase& base, const ParsedQuery& parsed, std::int64_t rows_before, std::int64_t lines_before,
                 const DirectRowSink& sink, DirectFindReport& report) {
  report = DirectFindReport{};
  tb::WalkedQuery walked;
  if (walk_query(base, parsed, walked) != tb::PlainWalk::kWalked) return false;
  std::vector<tb::ChainEntry> rows;
  RowEntries collect(rows);
  tb::list_walked_rows(walked, collect);
  const std::string_view text = base.text.bytes();
  if (!lines_all_plain(text, rows)) return false;
  report.taken = true;
  tb::RunningNumber number;  // within the base, as the page builder's rows show it
  char row[tb::kRowCharacters];
  for (const tb::ChainEntry entry : rows) {
    const int line_value = tb::entry_line(entry);
    tb::LineBits bits;
    const std::string_view characters = tb::plain_line(text, std::max(1, line_value), bits);
    number.count_up();
    char shown_line[tb::kShownBytes];
    const std::uint64_t shown = tb::shown_line_digits(entry);
    std::memcpy(shown_line, &shown, tb::kShownBytes);
    tb::put_row(row, number.shown(), shown_line, tb::cut_plain_excerpt(characters, bits, tb::entry_word(entry)));
    QueryRow q;
    q.id = rows_before + ++report.rows;
    q.line = line_value;
    q.set_line = lines_before + line_value;
    q.row = std::string_view(row, tb::kRowCharacters);
    std::string_view line_text = characters;
    while (!line_text.empty() && line_text.back() == ' ') line_text.remove_suffix(1);
    if (!sink(q, line_text)) break;
  }
  return true;
}

bool one_word_row_lines(const MappedBase& base, const ParsedQuery& query, std::vector<int>& lines, bool& listed) {
  lines.clear();
  if (query.op != tb::kOneWord || query.extended()) return false;
  tb::WalkedQuery walked;
  const tb::PlainWalk walk = walk_query(base, query, walked);
  listed = walk == tb::PlainWalk::kWalked;
  if (walk == tb::PlainWalk::kNotPlain) return false;
  if (!listed) return true;
  lines.resize(walked.chain1.count);
  for (std::size_t i = 0; i < walked.chain1.count; ++i) lines[i] = tb::entry_line(walked.chain1.entries[i]);
  return true;
}

bool find_direct(const MappedBase& base, const ParsedQuery& parsed, bool raw, std::ostream& out,
                 DirectFindReport& report) {
  report = DirectFindReport{};
  tb::WalkedQuery walked;
  if (walk_query(base, parsed, walked) != tb::PlainWalk::kWalked) return false;
  report.taken = true;
  DirectListing listing(base, raw, out, report);
  tb::list_walked_rows(walked, listing);
  return true;
}

bool find_direct_in_volume(const MappedBase& base, const ParsedQuery& parsed, bool raw, const VolumeRows& volume,
                           std::ostream& out, DirectFindReport& report) {
  report = DirectFindReport{};
  tb::WalkedQuery walked;
  if (walk_query(base, parsed, walked) != tb::PlainWalk::kWalked) return false;
  report.taken = true;
  if (volume.count_only) {
    RowCount count(report);
    tb::list_walked_rows(walked, count);
  } else {
    VolumeListing listing(base, volume, raw, &out, report);
    tb::list_walked_rows(walked, listing);
  }
  return true;
}

}  // namespace quaridex::tools
