/*
 * Checks a text base for damage and prints a line for each fault, or one line of totals when the
 * base is sound. check_base maps the files, then joins the faults of three sources: file sizes on
 * disk, the image in memory (Checker), and the optional map of source places. Checker reads
 * lengths, line ends and number fields first, then follows each word's chain through the index and
 * compares every occurrence it reaches with the text. The chains share one table of record owners,
 * which is how loops, shared records and records outside all chains are found. For a set, the
 * volumes are checked one after another and the worst status is returned.
 */
#include "tools/commands/check.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string_view>

#include "textbase/base_guard.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

std::string quoted(std::string_view bytes) { return "\"" + escape_bytes(bytes) + "\""; }

// Reading in DOS text mode alters line ends and stops at Ctrl-Z, so none of these bytes may stand
// inside a list entry or an index record.
bool holds_text_mode_byte(std::string_view bytes) {
  return bytes.find_first_of(std::string_view("\r\n\x1a", 3)) != std::string_view::npos;
}

// The k-th word of a line as the list keys it: capitals, cut to 14; empty when the line has
// fewer words. `words` receives the number of words of the line.
std::string word_key(std::string_view text, int k, int& words) {
  std::string key;
  words = 0;
  // The count runs on past the k-th word, so the caller can tell a bad word number from a wrong
  // word: k = 9 on a line of 4 words leaves the key empty and `words` at 4.
  tb::for_each_word(text, [&](std::size_t start, std::size_t length) {
    if (++words == k) key = tb::word_key(text.substr(start, length));
  });
  return key;
}

bool is_word_field(std::string_view field) {
  std::size_t letters = 0;
  while (letters < field.size() && tb::is_capital(field[letters])) ++letters;
  // At least one capital, then blanks to the end. "LORD  " passes; a field of blanks has no
  // letter, and in "LO RD" the search after the first two letters finds the R.
  return letters > 0 && field.find_first_not_of(' ', letters) == std::string_view::npos;
}

// Holds the state of one check of one image. The image is kept by reference and must outlive the
// checker.
class Checker {
 public:
  // Records are numbered from 1, hence one place more than there are records; place 0 stays
  // unused.
  explicit Checker(const BaseImage& image)
      : image_(image), owner_(static_cast<std::size_t>(image.record_count()) + 1, 0) {}

  // The search for records without an owner has to come last, since owner_ is complete only when
  // all chains have been walked. Records behind a broken link are therefore reported too, as being
  // in no chain. The faults are moved out, so a checker serves for one run.
  std::vector<Fault> run() {
    check_lengths();
    check_slots();
    check_records();
    for (int i = 1; i <= image_.entry_count(); ++i) check_entry(i);
    for (int r = 1; r <= image_.record_count(); ++r) {
      if (owner_[static_cast<std::size_t>(r)] == 0) add_record(r, "is in no word's chain");
    }
    return std::move(faults_);
  }

 private:
  void add(const std::string& file, std::string place, std::string fault) {
    faults_.push_back({file, std::move(place), std::move(fault)});
  }
  void add_entry(int i, std::string fault) {
    add(image_.names.list_name, "entry " + std::to_string(i), std::move(fault));
  }
  void add_record(int r, std::string fault) {
    add(image_.names.index_name, "record " + std::to_string(r), std::move(fault));
  }

  void check_lengths() {
    const std::size_t text = image_.text.size();
    const std::size_t slot_tail = text % tb::kTextSlotBytes;
    // The last line may lack its CR LF, so a remainder of exactly one slot less the line end is
    // accepted; another remainder means a line was cut or bytes were added.
    if (slot_tail != 0 && slot_tail != static_cast<std::size_t>(tb::kTextSlotBytes - tb::kTextLineEndBytes)) {
      add(image_.names.text_name, "",
          "length " + std::to_string(text) + " is not a whole number of " + std::to_string(tb::kTextSlotBytes) +
              "-byte lines (" + std::to_string(text / tb::kTextSlotBytes) + " lines and " + std::to_string(slot_tail) +
              " bytes)");
    }
    check_length(image_.names.list_name, image_.list.size(), tb::kWordEntryBytes, "entries");
    check_length(image_.names.index_name, image_.index.size(), tb::kOccurrenceBytes, "records");
  }

  void check_length(const std::string& file, std::size_t length, int size, const char* what) {
    if (length % static_cast<std::size_t>(size) == 0) return;
    add(file, "",
        "length " + std::to_string(length) + " is not a whole number of " + std::to_string(size) + "-byte " + what +
            " (" + std::to_string(length / static_cast<std::size_t>(size)) + " " + what + " and " +
            std::to_string(length % static_cast<std::size_t>(size)) + " bytes)");
  }

  void check_slots() {
    const std::size_t whole = image_.text.size() / tb::kTextSlotBytes;
    // Whole slots alone are looked at, so a last line without its CR LF, which check_lengths
    // accepts, is not reported here.
    for (std::size_t n = 1; n <= whole; ++n) {
      const std::string_view end =
          std::string_view(image_.text).substr(n * tb::kTextSlotBytes - tb::kTextLineEndBytes, tb::kTextLineEndBytes);
      if (end != "\r\n") add(image_.names.text_name, "line " + std::to_string(n), "does not end with CR LF");
    }
  }

  void check_records() {
    // All records are looked at by number, whether or not a chain leads to them, so bad fields are
    // found in stray records as well.
    for (int r = 1; r <= image_.record_count(); ++r) {
      if (holds_text_mode_byte(image_.record(r))) add_record(r, "holds a CR, LF or Ctrl-Z byte");
      const struct {
        std::string_view field;
        const char* name;
      } fields[] = {{image_.record_line_field(r), "line number"},
                    {image_.record_word_field(r), "word number"},
                    {image_.record_next_field(r), "next record"}};
      for (const auto& f : fields) {
        if (!is_number_field(f.field))
          add_record(r, std::string(f.name) + " field " + quoted(f.field) + " is not a number");
      }
    }
  }

  // A record number named by `place`; true when it names a record.
  bool names_record(int number, const std::function<void(std::string)>& report, const char* what) {
    // Guards the use of a number as a record: walk_chain indexes owner_ with it and relies on 1 to
    // record_count. With 812 records, 813 is past the last one, while 0 or less names none. `what`
    // says which field held the number.
    if (number >= 1 && number <= image_.record_count()) return true;
    if (number > image_.record_count()) {
      report(std::string(what) + " " + std::to_string(number) + " is past the last record (" +
             std::to_string(image_.record_count()) + ")");
    } else {
      report(std::string(what) + " " + std::to_string(number) + " names no record");
    }
    return false;
  }

  void check_entry(int i) {
    const std::string_view field = image_.entry_word_field(i);
    const std::string word(image_.entry_word(i));
    if (holds_text_mode_byte(image_.entry(i))) add_entry(i, "holds a CR, LF or Ctrl-Z byte");
    if (!is_word_field(field))
      add_entry(i, "word field " + quoted(field) + " is not capital letters padded with blanks");
    if (i > 1) {
      const std::string_view before = image_.entry_word_field(i - 1);
      // The padded fields are compared as they stand. A blank sorts before the capitals, so LORD
      // comes before LORDS just as the bare words would. Equal neighbours are a fault of their
      // own, since each word may have one entry.
      if (field == before) {
        add_entry(i, escape_bytes(word) + " is listed twice (entries " + std::to_string(i - 1) + " and " +
                         std::to_string(i) + ")");
      } else if (field < before) {
        add_entry(i, escape_bytes(word) + " is out of order: it sorts before " +
                         escape_bytes(image_.entry_word(i - 1)) + " of entry " + std::to_string(i - 1));
      }
    }
    const std::string_view head_field = image_.entry_head_field(i);
    // A bad head field is reported, yet its value is still tried: if it names a record the chain
    // is walked and its records get an owner.
    if (!is_number_field(head_field)) add_entry(i, "chain head field " + quoted(head_field) + " is not a number");
    const int head = field_value(head_field);
    const auto report_entry = [&](const std::string& fault) { add_entry(i, escape_bytes(word) + ": " + fault); };
    if (!names_record(head, report_entry, "chain head")) return;
    walk_chain(i, word, head);
  }

  // `record` must name a record on entry, and names_record keeps that true for each later step.
  // Every turn either returns or claims a record that had no owner, so the walk ends after at most
  // record_count claims, whatever the links say.
  void walk_chain(int entry, const std::string& word, int record) {
    int previous_line = 0;
    for (;;) {
      const auto r = static_cast<std::size_t>(record);
      // The fault is put on the record holding the bad link. For a chain 5, 9, 5 the second visit
      // to 5 finds this entry as owner, and record 9 is named.
      if (owner_[r] == entry) {
        add_record(previous_record_,
                   "next record " + std::to_string(record) + " loops back into the chain of " + escape_bytes(word));
        return;
      }
      // Two chains have run together. The rest was already walked for the first owner, so the walk
      // stops here rather than repeat its faults for this word.
      if (owner_[r] != 0) {
        add_record(record, "is in the chains of both " + escape_bytes(image_.entry_word(owner_[r])) + " (entry " +
                               std::to_string(owner_[r]) + ") and " + escape_bytes(word) + " (entry " +
                               std::to_string(entry) + ")");
        return;
      }
      owner_[r] = entry;
      const int line = field_value(image_.record_line_field(record));
      // Lines may repeat, as a word can occur twice in one line, but may not fall: 12, 12, 7 is
      // reported at the third record. A previous_line of 0 stands for the start of the chain.
      if (previous_line != 0 && line < previous_line) {
        add_record(previous_record_, "next record " + std::to_string(record) + " goes back from line " +
                                         std::to_string(previous_line) + " to line " + std::to_string(line));
      }
      check_occurrence(record, word, line);
      previous_line = line;
      previous_record_ = record;
      const int next = field_value(image_.record_next_field(record));
      // A next field of 0 is the regular end of a chain, so it is taken before names_record, which
      // would call it a fault.
      if (next == 0) return;
      const auto report_record = [&](std::string fault) { add_record(record, std::move(fault)); };
      if (!names_record(next, report_record, "next record")) return;
      record = next;
    }
  }

  void check_occurrence(int record, const std::string& word, int line) {
    // The line number must be known to lie in the text before line_text is asked for that line, so
    // a bad one ends the check of this record.
    if (line < 1 || line > image_.line_count()) {
      add_record(record, "line " + std::to_string(line) +
                             (line < 1 ? " names no line"
                                       : " is past the last line (" + std::to_string(image_.line_count()) + ")"));
      return;
    }
    const int k = field_value(image_.record_word_field(record));
    int words = 0;
    const std::string key = word_key(image_.line_text(line), k, words);
    // The range comes first: past the line's words the key is empty, and comparing it would report
    // a wrong word instead of a wrong number.
    if (k < 1 || k > words) {
      add_record(record, "word " + std::to_string(k) + " of line " + std::to_string(line) + ": the line has " +
                             std::to_string(words) + " words (" + escape_bytes(word) + " expected)");
    } else if (key != word) {
      add_record(record, "word " + std::to_string(k) + " of line " + std::to_string(line) + " is " + key + ", not " +
                             escape_bytes(word));
    }
  }

  const BaseImage& image_;
  std::vector<int> owner_;  // the entry whose chain holds each record, 0 for none yet
  // Kept between chains but set before it is read: walk_chain uses it only after claiming a record
  // of the current chain.
  int previous_record_ = 0;
  std::vector<Fault> faults_;
};

std::vector<Fault> oversize_faults(const BaseImage& image) {
  const struct {
    const std::string& file;
    long long most;
    const char* what;
  } files[] = {{image.names.text_name, tb::kMostTextFileBytes, "lines"},
               {image.names.list_name, tb::kMostListFileBytes, "entries"},
               {image.names.index_name, tb::kMostIndexFileBytes, "records"}};
  std::vector<Fault> faults;
  for (const auto& f : files) {
    struct stat status {};
    // The size is asked from the file system because the image holds no more than the limit and
    // cannot show the excess. A file on which stat fails adds no fault here.
    if (::stat(f.file.c_str(), &status) != 0 || status.st_size <= f.most) continue;
    faults.push_back({f.file, "",
                      "length " + std::to_string(status.st_size) + " is more than a base's largest (" +
                          std::to_string(f.most) + " bytes, " + std::to_string(tb::kLargestFiveDigit) + " " + f.what +
                          "); only that much was read"});
  }
  return faults;
}

}  // namespace

// A new checker for each call starts with no record owned and no faults.
std::vector<Fault> check_base_image(const BaseImage& image) { return Checker(image).run(); }

namespace {

// The faults of the base's map of source places, when it keeps one: a map that may not be
// read (its whole message in `refusal`) or is not sound, or that maps another number of
// lines than the text has, or (for a volume) does not start where the set's listing says.
std::vector<Fault> source_map_faults(const BaseImage& image, std::int64_t first_source_line, std::string& refusal) {
  std::string stem = image.names.text_name;
  if (stem.size() > textbase::kTextExtension.size()) stem.resize(stem.size() - textbase::kTextExtension.size());
  const std::string path = source_map_file_name(stem);
  bool exists = false;
  std::string content;
  // Two outcomes share this return. A refused read leaves its message in `refusal`, which
  // check_base prints and counts; a base that keeps no map is no fault at all.
  if (!read_source_map_text(stem, owner_of_base(image.names.text_name), exists, content, refusal) || !exists) return {};
  SourceMap map;
  std::string fault;
  // The comparisons below need a parsed map, so a map that does not parse yields this one fault.
  if (!parse_source_map(content, map, fault)) return {{path, "", fault}};
  std::vector<Fault> faults;
  if (map.lines != image.line_count()) {
    faults.push_back({path, "",
                      "maps " + counted(static_cast<long>(map.lines), "line", "lines") + ", but " +
                          escape_name(textbase::last_part(image.names.text_name)) + " has " +
                          std::to_string(image.line_count())});
  }
  if (first_source_line > 0 && map.rows.front().place.line != first_source_line) {
    faults.push_back({path, "line 4",
                      "the volume's first line comes from source line " + std::to_string(map.rows.front().place.line) +
                          ", but the set's listing says " + std::to_string(first_source_line)});
  }
  return faults;
}

// Checks the base `name` and reports what it found: each fault, or that it is sound. A
// volume's `first_source_line` is the one its set's listing gives; 0 for a lone base.
int check_base(const std::string& name, std::ostream& out, std::ostream& err, std::int64_t first_source_line = 0) {
  MappedBase base;
  std::string error;
  // Files that cannot be mapped are trouble, with the message on `err`; faults found in a mapped
  // base go to `out` and end in kExitNothing.
  if (!map_base(name, base, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  const BaseImage image = base.image();
  // A file longer than a sound base's was read only that far: a fault of its own, first.
  std::vector<Fault> faults = oversize_faults(image);
  for (Fault& f : check_base_image(image)) faults.push_back(std::move(f));
  std::string refusal;
  for (Fault& f : source_map_faults(image, first_source_line, refusal)) faults.push_back(std::move(f));
  for (const Fault& f : faults) out << tool_message(f.file, f.place, f.fault) << '\n';
  // The refusal is already a whole message, so it is printed without tool_message and counted
  // apart: two faults and a refusal make "3 faults".
  if (!refusal.empty()) out << refusal << '\n';
  const std::size_t fault_count = faults.size() + (refusal.empty() ? 0 : 1);
  if (fault_count == 0) {
    out << escape_name(name) << ": sound: " << counted(image.line_count(), "line", "lines") << ", "
        << counted(image.entry_count(), "word", "words") << ", "
        << counted(image.record_count(), "occurrence", "occurrences") << '\n';
    return kExitSuccess;
  }
  out << escape_name(name) << ": " << fault_count << (fault_count == 1 ? " fault\n" : " faults\n");
  return kExitNothing;
}

}  // namespace

int run_check_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("check");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  if (given.positional.size() != 1) {
    usage_error(command, "needs NAME", err);
    return kExitTrouble;
  }
  const std::string& name = given.positional[0];
  return read_target(name, out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    if (!target.is_set) return check_base(name, o, e);
    // Each volume as a base of its own; the worst outcome is the set's.
    int status = kExitSuccess;
    // std::max picks the worst outcome because the exit codes are taken to grow with severity. A
    // bad volume does not stop the loop, so the later ones are still reported.
    for (const Volume& v : target.volumes) status = std::max(status, check_base(v.name, o, e, v.source_line));
    return status;
  });
}

}  // namespace quaridex::tools
