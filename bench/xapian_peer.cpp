// The Xapian side of bench/compare.sh: it builds an index of a text, one document a line
// (docid = the line through the text), its words as terms with their positions, and answers
// the questions quaridex-base answers, each in a form compare.sh holds against ours.
//
//   xapian_peer build FOLDER TEXT        index TEXT into FOLDER, committed (synced)
//   xapian_peer count FOLDER WORD        the occurrences of WORD, from the stored statistic
//   xapian_peer rows FOLDER WORD         "LINE POSITION" for each occurrence of WORD
//   xapian_peer postings FOLDER WORD     "LINE" for each occurrence, from the postings alone
//   xapian_peer and FOLDER W1 W2 N START...  "LINE" for each occurrence of W1 with a line of W2
//                                        within N lines
//   xapian_peer not FOLDER W1 W2 N START...  the same for those with no such line
//   xapian_peer plot FOLDER WORD CELLS   the occurrences of WORD in each of CELLS even cells
//   xapian_peer words FOLDER             "WORD COUNT" by count, words by their first 14 letters
//   xapian_peer lines FOLDER             the number of lines
//
// WORD is in lower case, as the term generator keeps terms. START... are the first lines of
// the volumes of a set (1 for one text): a window never reaches across a volume's edge, as
// quaridex-base's does not. Windows are joined by hand over the two posting lists, since a
// line is a document and Xapian's own NEAR looks only within one document.
#include <xapian.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The length of a word as quaridex-base lists it: its first 14 letters.
constexpr std::size_t kListedLetters = 14;

// Output is gathered and written in large pieces, as quaridex-base writes its own.
struct Output {
  std::string buffer;
};

void flush(Output& out) {
  std::fwrite(out.buffer.data(), 1, out.buffer.size(), stdout);
  out.buffer.clear();
}

void put_number(Output& out, unsigned long long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.buffer.append(digits, end);
}

void put_row(Output& out, unsigned long long line, unsigned long long position) {
  put_number(out, line);
  out.buffer.push_back(' ');
  put_number(out, position);
  out.buffer.push_back('\n');
  if (out.buffer.size() > (1U << 16)) flush(out);
}

// Each occurrence of the posting's term: its line and its position in the line. Positions
// are a second lookup for every line, the cost of saying where in the line a word stands.
void put_occurrences(Output& out, const Xapian::PostingIterator& posting) {
  const Xapian::docid line = *posting;
  for (auto position = posting.positionlist_begin(); position != posting.positionlist_end(); ++position)
    put_row(out, line, *position);
}

// Each occurrence of the posting's term by its line alone, as many as the term's count in the
// line: the least a row can say, and Xapian's fastest way to say it.
void put_lines(Output& out, const Xapian::PostingIterator& posting) {
  const Xapian::docid line = *posting;
  for (Xapian::termcount i = posting.get_wdf(); i > 0; --i) {
    put_number(out, line);
    out.buffer.push_back('\n');
  }
  if (out.buffer.size() > (1U << 16)) flush(out);
}

int build(const char* folder, const char* text_path) {
  std::ifstream text(text_path, std::ios::binary);
  if (!text) {
    std::fprintf(stderr, "xapian_peer: cannot read %s\n", text_path);
    return 2;
  }
  Xapian::WritableDatabase db(folder, Xapian::DB_CREATE_OR_OVERWRITE);
  Xapian::TermGenerator terms;
  std::string line;
  while (std::getline(text, line)) {
    Xapian::Document document;
    terms.set_document(document);
    terms.index_text(line);
    db.add_document(document);
  }
  db.commit();
  return 0;
}

// The window joins: a row of FIRST is kept when a line of SECOND lies within WINDOW lines of
// it in its volume (AND), or when none does (NOT).
int window_join(const Xapian::Database& db, const std::string& first, const std::string& second, Xapian::docid window,
                std::vector<Xapian::docid> starts, bool keep_near) {
  Output out;
  const Xapian::docid last_line = db.get_lastdocid();
  std::sort(starts.begin(), starts.end());
  std::size_t volume = 0;
  auto other = db.postlist_begin(second);
  const auto other_end = db.postlist_end(second);
  for (auto posting = db.postlist_begin(first); posting != db.postlist_end(first); ++posting) {
    const Xapian::docid line = *posting;
    while (volume + 1 < starts.size() && starts[volume + 1] <= line) ++volume;
    const Xapian::docid volume_first = starts[volume];
    const Xapian::docid volume_last = volume + 1 < starts.size() ? starts[volume + 1] - 1 : last_line;
    const Xapian::docid low = std::max(line > window ? line - window : 1, volume_first);
    const Xapian::docid high = std::min(line + window, volume_last);
    // Both ends of the window only grow from one row to the next, so the second list is
    // walked forward once.
    if (other != other_end && *other < low) other.skip_to(low);
    const bool near = other != other_end && *other <= high;
    if (near == keep_near) put_lines(out, posting);
  }
  flush(out);
  return 0;
}

int plot(const Xapian::Database& db, const std::string& word, unsigned long long cells) {
  const unsigned long long lines = db.get_doccount();
  std::vector<unsigned long long> counts(cells);
  for (auto posting = db.postlist_begin(word); posting != db.postlist_end(word); ++posting)
    counts[(static_cast<unsigned long long>(*posting) - 1) * cells / lines] += posting.get_wdf();
  Output out;
  for (const unsigned long long count : counts) {
    put_number(out, count);
    out.buffer.push_back('\n');
  }
  flush(out);
  return 0;
}

// The words as quaridex-base lists them, in capitals and cut to their first letters, with
// the occurrences of every term that folds to each, most first.
int words(const Xapian::Database& db) {
  std::map<std::string, unsigned long long> counts;
  for (auto term = db.allterms_begin(); term != db.allterms_end(); ++term) {
    std::string word = (*term).substr(0, kListedLetters);
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    counts[word] += db.get_collection_freq(*term);
  }
  std::vector<std::pair<std::string, unsigned long long>> sorted(counts.begin(), counts.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  Output out;
  for (const auto& [word, count] : sorted) {
    out.buffer += word;
    out.buffer.push_back(' ');
    put_number(out, count);
    out.buffer.push_back('\n');
  }
  flush(out);
  return 0;
}

bool parse_number(const char* text, unsigned long long& value) {
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size();
}

int usage() {
  std::fputs(
      "usage: xapian_peer build FOLDER TEXT | count|rows|postings FOLDER WORD |"
      " and|not FOLDER W1 W2 N START... | plot FOLDER WORD CELLS | words|lines FOLDER\n",
      stderr);
  return 2;
}

int run(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string_view what = argv[1];
  const char* folder = argv[2];
  if (what == "build") return argc == 4 ? build(folder, argv[3]) : usage();
  const Xapian::Database db(folder);
  if (what == "lines" && argc == 3) {
    std::printf("%u\n", db.get_doccount());
    return 0;
  }
  if (what == "words" && argc == 3) return words(db);
  if (what == "count" && argc == 4) {
    std::printf("%llu\n", static_cast<unsigned long long>(db.get_collection_freq(argv[3])));
    return 0;
  }
  if ((what == "rows" || what == "postings") && argc == 4) {
    Output out;
    const std::string word = argv[3];
    for (auto posting = db.postlist_begin(word); posting != db.postlist_end(word); ++posting) {
      if (what == "rows")
        put_occurrences(out, posting);
      else
        put_lines(out, posting);
    }
    flush(out);
    return 0;
  }
  if (what == "plot" && argc == 5) {
    unsigned long long cells = 0;
    if (!parse_number(argv[4], cells) || cells == 0) return usage();
    return plot(db, argv[3], cells);
  }
  if ((what == "and" || what == "not") && argc >= 7) {
    unsigned long long window = 0;
    if (!parse_number(argv[5], window)) return usage();
    std::vector<Xapian::docid> starts;
    for (int i = 6; i < argc; ++i) {
      unsigned long long start = 0;
      if (!parse_number(argv[i], start) || start == 0) return usage();
      starts.push_back(static_cast<Xapian::docid>(start));
    }
    return window_join(db, argv[3], argv[4], static_cast<Xapian::docid>(window), std::move(starts), what == "and");
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  // Xapian reports its failures by exceptions; the peer is a measuring tool outside the
  // program, and a failure ends it with the library's message.
  try {
    return run(argc, argv);
  } catch (const Xapian::Error& error) {
    std::fprintf(stderr, "xapian_peer: %s\n", error.get_description().c_str());
    return 2;
  }
}
