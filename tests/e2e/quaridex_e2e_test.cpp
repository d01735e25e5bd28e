// The real quaridex in a tmux session of 80x25, on small bases made by the real
// quaridex-base: whole screens with their colours, the cursor, the exit status and the
// terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expected_screen.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_writes.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

// Drives the built binaries through tmux and checks them against screens put together by the
// helpers of expected_screen.hpp. The fixture makes the base BOOK in a temporary folder, start()
// or start_as() launches the program through a shell line that also saves the terminal modes, and
// the cases then send keys and poll with shows() until the capture equals the expected screen.
// Cursor and colour checks rely on that wait, because keys are sent without waiting for their
// effect. A session normally ends in expect_clean_exit(), which compares the saved modes. The last
// cases need no terminal and read the program's output through popen() instead.
const std::string kProgram = std::string(QUARIDEX_BINARY_DIR) + "/quaridex";
const std::string kTool = std::string(QUARIDEX_BINARY_DIR) + "/quaridex-base";
const std::string kForegroundJob = std::string(QUARIDEX_BINARY_DIR) + "/foreground_job";

// The book: 60 lines. ALPHA opens the odd lines 1 to 49 (25 occurrences: a full page and
// five rows); GAMMA opens line 10 and DELTA line 40, too far apart to meet.
std::string book_line(int n) {
  char line[64];
  if (n == 10) {
    std::snprintf(line, sizeof line, "GAMMA and beta on line %d", n);
  } else if (n == 40) {
    std::snprintf(line, sizeof line, "DELTA and beta on line %d", n);
  } else if (n % 2 == 1 && n <= 49) {
    std::snprintf(line, sizeof line, "ALPHA stands on line %d", n);
  } else if (n % 2 == 1) {
    std::snprintf(line, sizeof line, "omega closes line %d", n);
  } else {
    std::snprintf(line, sizeof line, "beta fills line %d", n);
  }
  return line;
}
constexpr int kBookLines = 60;

// The row of ALPHA's k-th occurrence (line 2k - 1): the word opens its line, so the excerpt
// is the line's start.
std::string alpha_row(int k) { return result_row(k, 2 * k - 1, book_line(2 * k - 1)); }
// Both ends count: alpha_rows(21, 25) gives the five rows whose lines are 41, 43, 45, 47 and 49.
// The first column carries on from page to page, so the second page begins with number 21.
std::vector<std::string> alpha_rows(int first, int last) {
  std::vector<std::string> rows;
  for (int k = first; k <= last; ++k) rows.push_back(alpha_row(k));
  return rows;
}
// Lines first to last of the book as the context window shows them, 72 characters each.
std::vector<std::string> book_lines(int first, int last) {
  std::vector<std::string> lines;
  for (int n = first; n <= last; ++n) {
    std::string line = n <= kBookLines ? book_line(n) : std::string();
    // The padding matters for the colours: context_window() paints just the cells its text covers,
    // so the hit line's highlight is expected over 72 cells, columns 2 to 73, and not merely under
    // the words.
    if (n <= kBookLines) line.resize(72, ' ');
    lines.push_back(line);
  }
  return lines;
}

// A footer is 19 characters, written from column 53 to 71. Its number is that of the last row on
// the page: '>' with 20 when rows are still to come, '=' with 25 at the end of the list.
constexpr char kMoreAt20[] = ">  20 <M>ore to see";
constexpr char kEndAt25[] = "=  25 <R>estart    ";

// Reads the cursor once and does not wait, so a call belongs after shows() or another wait for the
// screen in question. Columns and rows count from 1, as in ExpectedScreen: (22, 15) is the cell
// right of the start screen's '[' in column 21.
void expect_cursor(TmuxSession& tmux, int column, int row, const std::string& why) {
  const CursorState cursor = tmux.cursor();
  EXPECT_EQ(cursor.column, column) << why;
  EXPECT_EQ(cursor.row, row) << why;
  EXPECT_TRUE(cursor.visible) << why;
}

// googletest makes a new fixture object for each case, so a case has its own folder and its own
// BOOK. Several sessions within one case share that folder, and a later start overwrites the
// modes, settings and pid files of the one before.
class QuaridexEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp() before anything is built, and googletest then leaves the
    // case's body out. The same holds when build_base() fails below, since a fatal failure in
    // SetUp() also keeps the body from running.
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    std::string text;
    for (int n = 1; n <= kBookLines; ++n) text += book_line(n) + "\n";
    dir_.write("book-source", text);
    build_base("book-source", "BOOK");
  }

  // Builds a base in the case's folder. `name` may contain a folder, as "notes/lower" does, which
  // is created first. Both names stand unquoted in the shell line, so each must be one plain word.
  // A failed assertion leaves only this helper; a case that calls it goes on with the failure
  // recorded.
  void build_base(const std::string& source, const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
    const std::string command = "cd '" + dir_.path().string() + "' && '" + kTool + "' build " + source + " " + name;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Starts the program in the case's folder: `arguments` as typed on a command line, and
  // `before` put in front of it (a pipe, for instance). The terminal modes are recorded
  // before and after it.
  std::unique_ptr<TmuxSession> start(const std::string& arguments, const std::string& before = "") {
    // `arguments` stays outside the quotes on purpose, so that the shell splits it into words and
    // obeys a redirection such as "< queries". The program's status is put aside at once, because
    // the stty that follows would replace $?; the final exit hands it on as the session's status.
    const std::string command = "stty -g > '" + dir_.file("modes.before") + "'; " + before + "'" + kProgram + "' " +
                                arguments + "; status=$?; stty -g > '" + dir_.file("modes.after") + "'; exit $status";
    auto tmux =
        std::make_unique<TmuxSession>(TmuxOptions{.command = command, .working_directory = dir_.path().string()});
    EXPECT_TRUE(tmux->started()) << tmux->error();
    return tmux;
  }

  // Starts the program as start() does, through a shell that first writes its process id
  // to the file "pid", on a terminal of type `term`; `job`: as a foreground job that stop
  // signals can stop. The settings are recorded in words too (stty -a), for the messages.
  std::unique_ptr<TmuxSession> start_as(const std::string& arguments, const std::string& term, bool job = false) {
    // The exec keeps the process id of the inner shell, so the number in the file is that of the
    // program itself and a kill() reaches it directly. The single quotes leave $$ to the inner
    // shell; the outer one would otherwise put in its own id. As those quotes are taken, the paths
    // inside must need none.
    const std::string program = "sh -c 'echo $$ > " + dir_.file("pid") + "; exec " + kProgram + " " + arguments + "'";
    const std::string command = "stty -g > '" + dir_.file("modes.before") + "'; stty -a > '" +
                                dir_.file("settings.before") + "'; " + (job ? kForegroundJob + " " : std::string()) +
                                program + "; status=$?; stty -g > '" + dir_.file("modes.after") + "'; stty -a > '" +
                                dir_.file("settings.after") + "'; exit $status";
    auto tmux = std::make_unique<TmuxSession>(
        TmuxOptions{.command = command, .term = term, .working_directory = dir_.path().string()});
    EXPECT_TRUE(tmux->started()) << tmux->error();
    // The file appears some time after the session starts. In a second session of the same case it
    // may still hold the earlier program's id, so a case that starts several must wait for the new
    // program's screen before it signals pid().
    EXPECT_TRUE(tmux->wait_until([&] { return pid() > 0; })) << "the process id";
    return tmux;
  }
  // Read anew at each call. atoi() gives 0 for empty text, which the wait in start_as() takes as
  // "not written yet".
  pid_t pid() const { return static_cast<pid_t>(std::atoi(read_file(dir_.file("pid")).c_str())); }

  // Waits until the capture shows `screen`; on the deadline, says how it differs.
  static ::testing::AssertionResult shows(TmuxSession& tmux, const ExpectedScreen& screen) {
    // A capture can fall in the middle of a redraw, so a mismatch is no failure until the
    // deadline; the explanations of these attempts are thrown away.
    if (tmux.wait_until([&] { return static_cast<bool>(screen.matches(tmux.capture_grid())); })) {
      return ::testing::AssertionSuccess();
    }
    // This is a new capture, taken after the deadline. It supplies the list of differing rows for
    // the message, and a screen that has become right in the meantime still counts as a success.
    return screen.matches(tmux.capture_grid());
  }

  // Types a line and Enter.
  static void type_line(TmuxSession& tmux, const std::string& line) {
    // An empty line is a case of its own, Enter alone, which ends the program at the start screen
    // and in the query window.
    if (!line.empty()) tmux.send_text(line);
    tmux.send_keys({"Enter"});
  }

  // The program has ended with status 0 and given the terminal back as it was.
  void expect_clean_exit(TmuxSession& tmux, const std::string& why) {
    // This wait has to come first: the shell line writes "modes.after" before it exits, so the
    // file is complete once the exit has been seen.
    EXPECT_EQ(tmux.wait_for_exit(), 0) << why;
    EXPECT_FALSE(tmux.alternate_screen_on()) << why;
    EXPECT_TRUE(tmux.cursor().visible) << why;
    const std::string before = read_file(dir_.file("modes.before"));
    // If stty had failed before and after, both files would be empty and compare as equal; this
    // check keeps that from passing as a restored terminal.
    EXPECT_FALSE(before.empty()) << why;
    EXPECT_EQ(read_file(dir_.file("modes.after")), before) << why << ": the terminal modes";
  }

  // The program on the book, waiting in the query window.
  std::unique_ptr<TmuxSession> start_on_book() {
    auto tmux = start("BOOK.TXT");
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void and this one returns the session.
    EXPECT_TRUE(shows(*tmux, query_screen()));
    return tmux;
  }

  // ALPHA's first page, the bar on row 1.
  void query_alpha(TmuxSession& tmux) {
    // Typed in small letters while the screen is expected in capitals, so the program's change of
    // case is tested along the way.
    type_line(tmux, "alpha");
    // `false` leaves out the brackets of the field: they stand while a line is being typed and are
    // gone once Enter has been pressed. A full page is 20 rows, screen rows 5 to 24 of the result
    // window.
    ExpectedScreen s = query_screen("ALPHA", false);
    result_window(s, alpha_rows(1, 20), kMoreAt20, 1);
    EXPECT_TRUE(shows(tmux, s));
  }

  // The sessions are locals of the cases, so they are destroyed before this folder is, which goes
  // with the fixture.
  ScopedTempDir dir_;
};

// --- start-up ----------------------------------------------------------------------------

TEST_F(QuaridexEndToEnd, TheStartScreenAsksForANameAndOpensTheBaseTyped) {
  struct Row {
    const char* what;
    const char* typed;
  } rows[] = {{"a base name", "book"}, {"a name with a point", "book.txt"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto tmux = start("");
    ASSERT_TRUE(shows(*tmux, start_screen()));
    expect_cursor(*tmux, 22, 15, "on the field's first cell");
    tmux->send_text(row.typed);
    std::string capitals(row.typed);
    // The start screen echoes letters as capitals, so "book.txt" is expected as "BOOK.TXT". The
    // cast is needed because toupper() is undefined for a negative char.
    for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(shows(*tmux, start_screen(capitals)));
    tmux->send_keys({"Enter"});
    EXPECT_TRUE(shows(*tmux, query_screen()));
    expect_cursor(*tmux, 5, 6, "on the query field's first cell");
    type_line(*tmux, "Q");
    expect_clean_exit(*tmux, row.what);
  }
}

TEST_F(QuaridexEndToEnd, CommandWordsAtTheStartScreenEndTheProgram) {
  // Here "h" ends the program like "q" and "quit", whereas in the query window it opens the help
  // screen. The empty string sends Enter alone.
  for (const char* line : {"q", "quit", "h", ""}) {
    SCOPED_TRACE(std::string("line \"") + line + "\"");
    auto tmux = start("");
    ASSERT_TRUE(shows(*tmux, start_screen()));
    type_line(*tmux, line);
    expect_clean_exit(*tmux, line);
  }
}

TEST_F(QuaridexEndToEnd, AWrongNameShowsTheBoxAndTheNextNameIsAskedFor) {
  auto tmux = start("");
  ASSERT_TRUE(shows(*tmux, start_screen()));
  type_line(*tmux, "nosuch");
  // The box lies over the start screen as it was left: the name in capitals, the brackets already
  // gone.
  ExpectedScreen box = start_screen("NOSUCH", false);
  message_box(box, "FILE(S) NOT FOUND", "press any key to continue...");
  EXPECT_TRUE(shows(*tmux, box));
  // The second line starts in column 14 and is 28 characters long, so the cell behind it is 14 +
  // 28 = 42.
  expect_cursor(*tmux, 42, 14, "behind the second line");
  tmux->send_text(" ");
  EXPECT_TRUE(shows(*tmux, start_screen()));
  type_line(*tmux, "book");
  EXPECT_TRUE(shows(*tmux, query_screen()));
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after a wrong name and a right one");
}

TEST_F(QuaridexEndToEnd, AWrongArgumentShowsTheBoxThenTheStartScreenAsks) {
  auto tmux = start("NOSUCH.TXT");
  // An empty magenta screen lies under the box, because a name given as an argument is tried
  // before the start screen has been drawn.
  ExpectedScreen box;
  message_box(box, "FILE(S) NOT FOUND", "press any key to continue...");
  EXPECT_TRUE(shows(*tmux, box));
  tmux->send_text(" ");
  EXPECT_TRUE(shows(*tmux, start_screen()));
  type_line(*tmux, "quit");
  expect_clean_exit(*tmux, "quit after a wrong argument");
}

TEST_F(QuaridexEndToEnd, AFileThatIsNoBasesFileIsAFailedOpen) {
  // The source of a base beside the base made from it, under the source's own name.
  dir_.write("gpl3.txt", "GNU GENERAL PUBLIC LICENSE\nVersion 3, 29 June 2007\n\nEveryone is permitted to copy\n");
  // The folder now holds the plain text gpl3.txt beside GPL3.TXT with its list and index. The
  // exact spelling "gpl3.txt" leads to the plain text, which must be refused even though the other
  // two files exist.
  build_base("gpl3.txt", "GPL3");
  ASSERT_EQ(mkfifo(dir_.file("pipe.txt").c_str(), 0600), 0);
  std::filesystem::create_directory(dir_.file("folder"));
  // A build killed between its renames: the journal says the files are not one base yet.
  build_base("gpl3.txt", "HALF");
  // The build just above ran to its end, so HALF would open without this file; the journal is what
  // must make the program refuse it.
  dir_.write("HALF.journal", "quaridex-base replace\nTXT aaaaaa\nLST bbbbbb\nIDX cccccc\n");
  // Nobody writes to the pipe, so a plain blocking open for reading would wait for ever, and
  // /dev/zero has no end to read up to. A program that falls for either would hang, and the box
  // would not appear before the deadline of shows().
  struct Row {
    const char* what;
    const char* arguments;
  } rows[] = {
      {"a text not in slots", "gpl3.txt"},
      {"a base whose replace was interrupted", "HALF.TXT"},
      {"a named pipe, which must not block", "pipe.txt BOOK.LST BOOK.IDX"},
      {"a folder", "BOOK.TXT folder BOOK.IDX"},
      {"a device", "BOOK.TXT BOOK.LST /dev/zero"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto tmux = start(row.arguments);
    ExpectedScreen box;
    message_box(box, "FILE(S) NOT FOUND", "press any key to continue...");
    EXPECT_TRUE(shows(*tmux, box));
    tmux->send_text(" ");
    EXPECT_TRUE(shows(*tmux, start_screen()));
    // A good name follows in the same session, to show that a failed open leaves nothing behind
    // that hinders the next one.
    type_line(*tmux, "book");
    EXPECT_TRUE(shows(*tmux, query_screen()));
    type_line(*tmux, "Q");
    expect_clean_exit(*tmux, row.what);
  }
}

TEST_F(QuaridexEndToEnd, ANamecontThatIsNoFileIsPassedOverAtOnce) {
  struct Row {
    const char* what;
    // The rows need different system calls, so each brings its own action. An assertion that fails
    // inside it ends only that action, not the case.
    std::function<void()> make;
  } rows[] = {
      {"a named pipe, which must not block", [&] { ASSERT_EQ(mkfifo(dir_.file("namecont").c_str(), 0600), 0); }},
      {"a folder", [&] { std::filesystem::create_directory(dir_.file("namecont")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Both rows use the same name, and mkfifo() fails on one that exists. remove_all() takes a
    // pipe or a folder alike and does not mind when there is nothing to remove.
    std::filesystem::remove_all(dir_.file("namecont"));
    row.make();
    auto tmux = start("");
    EXPECT_TRUE(shows(*tmux, start_screen()));
    type_line(*tmux, "q");
    expect_clean_exit(*tmux, row.what);
  }
}

TEST_F(QuaridexEndToEnd, NamecontNamesTheBase) {
  build_base("book-source", "notes/lower");  // notes/lower.TXT, .LST, .IDX
  // The three contents end in LF, in CR LF and in nothing, and name the base with and without its
  // extension. The second is in capitals while the folder and the base's name on disk are in small
  // letters, so the match has to ignore case in both parts.
  struct Row {
    const char* what;
    const char* namecont;
  } rows[] = {{"a base name", "BOOK\n"}, {"CR LF and a folder, any case", "NOTES/LOWER\r\n"}, {"a point", "BOOK.TXT"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dir_.write("namecont", row.namecont);
    auto tmux = start("");
    EXPECT_TRUE(shows(*tmux, query_screen())) << "no start screen";
    type_line(*tmux, "gamma");
    ExpectedScreen s = query_screen("GAMMA", false);
    result_window(s, {result_row(1, 10, book_line(10))}, "=   1 <R>estart    ", 1);
    EXPECT_TRUE(shows(*tmux, s));
    tmux->send_text("q");
    type_line(*tmux, "");
    expect_clean_exit(*tmux, row.what);
  }
}

TEST_F(QuaridexEndToEnd, WhileABuildHoldsTheBaseTheScreenIsAlreadyDrawn) {
  // A build's lock, held for as long as the test likes; the program waits up to 3 s for it.
  const int fd = ::open(dir_.file("BOOK.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // The lock is tied to this open of the file, so it keeps out the program, which opens the file
  // for itself in another process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto tmux = start("BOOK.TXT");
  // Every cell in the query screen's colours, not the terminal's own, before the base opens.
  EXPECT_TRUE(tmux->wait_until([&] {
    // Opposite corners stand for the whole screen. Both lie outside the query window, in the
    // background, so they are coloured only when the program has painted the screen right to its
    // edges.
    const TerminalGrid grid = tmux->capture_grid();
    return grid.at(1, 1).coloured() && grid.at(80, 25).coloured();
  })) << tmux->capture_text();
  ::flock(fd, LOCK_UN);
  ::close(fd);
  // The lock must be free before this, within the time the program is ready to wait; the same
  // session then goes on to the query window without a key.
  EXPECT_TRUE(shows(*tmux, query_screen()));
  type_line(*tmux, "QUIT");
  expect_clean_exit(*tmux, "after the build's lock");
}

TEST_F(QuaridexEndToEnd, OneTwoOrThreeArgumentsNameTheFiles) {
  // Copies of the base's files under other names, each named by one way only: a name made
  // by a wrong rule finds no file and shows the box instead of the list.
  build_base("book-source", "texts/COPY");
  namespace fs = std::filesystem;
  // Renamed and not copied: no COPY.LST remains, so the list is found only when the second
  // argument is obeyed. The index keeps its name COPY.IDX, which the program has to derive from
  // the text's name in the row with two arguments.
  fs::rename(dir_.file("texts/COPY.LST"), dir_.file("texts/words.lst"));
  fs::copy_file(dir_.file("texts/COPY.IDX"), dir_.file("texts/occurrences"));
  // ONLY.TXT has neither a list nor an index of its own name, so the row with three arguments
  // works only if all three are used as given.
  fs::copy_file(dir_.file("texts/COPY.TXT"), dir_.file("texts/ONLY.TXT"));
  for (const char* extension : {".TXT", ".LST", ".IDX"}) {
    fs::copy_file(dir_.file(std::string("BOOK") + extension), dir_.file(std::string("-dash") + extension));
  }
  struct Row {
    const char* what;
    const char* arguments;
  } rows[] = {
      {"one", "BOOK.TXT"},
      {"a name that begins with '-', after --", "-- -dash.TXT"},
      {"one in small letters", "book.txt"},
      {"two", "texts/COPY.TXT texts/words.lst"},
      {"three, a fourth ignored", "texts/ONLY.TXT texts/words.lst texts/occurrences NOSUCH"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto tmux = start(row.arguments);
    EXPECT_TRUE(shows(*tmux, query_screen()));
    type_line(*tmux, "delta");
    ExpectedScreen s = query_screen("DELTA", false);
    result_window(s, {result_row(1, 40, book_line(40))}, "=   1 <R>estart    ", 1);
    EXPECT_TRUE(shows(*tmux, s));
    tmux->send_text("Q");
    type_line(*tmux, "QUIT");
    expect_clean_exit(*tmux, row.what);
  }
}

// --- the result list ------------------------------------------------------------------------

TEST_F(QuaridexEndToEnd, TheListShowsRowsFooterAndBarAndTakesItsKeys) {
  auto tmux = start_on_book();
  query_alpha(*tmux);
  expect_cursor(*tmux, 36, 5, "at the start of the bar");

  // One object serves for all the pages, since result_window() blanks the window before it writes.
  // The five rows of the second page therefore leave nothing of the twenty from the first.
  ExpectedScreen s = query_screen("ALPHA", false);
  tmux->send_keys({"Up"});
  result_window(s, alpha_rows(1, 20), kMoreAt20, 20);
  EXPECT_TRUE(shows(*tmux, s)) << "Up on row 1 goes to the last row";
  expect_cursor(*tmux, 36, 24, "on the last row");
  tmux->send_keys({"Down"});
  result_window(s, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(shows(*tmux, s)) << "Down on the last row goes to row 1";

  // The bar is on row 3 when M is pressed, so finding it on row 1 of the next page shows that it
  // was set back and not carried over.
  tmux->send_keys({"Down", "Down", "M"});
  result_window(s, alpha_rows(21, 25), kEndAt25, 1);
  EXPECT_TRUE(shows(*tmux, s)) << "M on a full page: the last page, the bar on its row 1";
  // A key that does nothing gives no change to wait for, so it is placed between two that do: from
  // row 1 the bar goes to 2, stays there for "m", and goes to 3.
  tmux->send_keys({"Down", "m", "Down"});
  result_window(s, alpha_rows(21, 25), kEndAt25, 3);
  EXPECT_TRUE(shows(*tmux, s)) << "m on the last page does nothing";

  tmux->send_text("r");
  result_window(s, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(shows(*tmux, s)) << "R starts the list again";
  // The final Down makes this testable. Without it the expected screen would equal the present one
  // and match before the keys had been read; now a bar on row 2 shows that they were taken and
  // none of them moved it.
  tmux->send_keys({"Left", "Right", "x", "5", "Escape", "F1", "Down"});
  result_window(s, alpha_rows(1, 20), kMoreAt20, 2);
  EXPECT_TRUE(shows(*tmux, s)) << "other keys are ignored";

  tmux->send_text("q");
  EXPECT_TRUE(shows(*tmux, query_screen())) << "Q leaves the list: the query window, empty";
  expect_cursor(*tmux, 5, 6, "on the query field");
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after the list");
}

// --- the context window, the prompt and the viewer ------------------------------------------

TEST_F(QuaridexEndToEnd, ARowOfTheSecondPageOpensItsContextThePromptAndTheViewer) {
  auto tmux = start_on_book();
  query_alpha(*tmux);
  tmux->send_keys({"M"});
  tmux->send_keys({"Down", "Enter"});  // row 22 of the list: line 43

  // The screens are built in the order they lie on top of each other, each a copy of the one
  // below. `list` itself stays as it is, for the moment when S uncovers it again.
  ExpectedScreen list = query_screen("ALPHA", false);
  result_window(list, alpha_rows(21, 25), kEndAt25, 2);
  ExpectedScreen context = list;
  context_window(context, book_lines(38, 48), 17);
  ExpectedScreen prompt = context;
  action_prompt(prompt);
  EXPECT_TRUE(shows(*tmux, prompt)) << "lines 38 to 48, line 43 highlighted, the prompt";
  // The prompt's text starts in column 21 and its '[' is the 29th character, in column 49; the
  // answer is typed into column 50.
  expect_cursor(*tmux, 50, 21, "between the prompt's brackets");

  // The viewer: the hit line loses its highlight, the cursor stands on it.
  tmux->send_text("v");
  ExpectedScreen viewer = list;
  // A hit row of 0 matches no row of the window, whose lines start at row 12, so nothing is
  // highlighted.
  context_window(viewer, book_lines(38, 48), 0);
  EXPECT_TRUE(shows(*tmux, viewer));
  expect_cursor(*tmux, 2, 17, "on the hit line");
  tmux->send_keys({"Up", "Up", "Up", "Up", "Up"});
  // Five steps take the cursor from row 17 to row 12 without changing any text, so there is no new
  // screen to wait for and the cursor itself is polled.
  EXPECT_TRUE(tmux->wait_until([&] { return tmux->cursor().row == 12; })) << "five lines up: the top row";
  tmux->send_keys({"Up", "Up"});
  context_window(viewer, book_lines(36, 46), 0);
  EXPECT_TRUE(shows(*tmux, viewer)) << "two more: the lines scroll down";
  expect_cursor(*tmux, 2, 12, "still on the top row");

  tmux->send_keys({"Enter"});
  ExpectedScreen after_view = viewer;
  action_prompt(after_view);
  EXPECT_TRUE(shows(*tmux, after_view)) << "Enter ends the viewer: the prompt again";

  // V again: the context afresh, then down past the bottom edge.
  tmux->send_text("V");
  // The lines are 38 to 48 again, not the 36 to 46 at which the last view was left: V starts from
  // the hit and does not remember the scrolling.
  context_window(viewer, book_lines(38, 48), 0);
  EXPECT_TRUE(shows(*tmux, viewer)) << "the context of line 43 afresh";
  expect_cursor(*tmux, 2, 17, "on the hit line again");
  tmux->send_keys({"Down", "Down", "Down", "Down", "Down", "Down"});
  context_window(viewer, book_lines(39, 49), 0);
  EXPECT_TRUE(shows(*tmux, viewer)) << "six down: one line scrolled up";
  expect_cursor(*tmux, 2, 22, "on the bottom row");
  tmux->send_text("r");
  after_view = viewer;
  action_prompt(after_view);
  EXPECT_TRUE(shows(*tmux, after_view)) << "R ends the viewer too";

  tmux->send_text("s");
  EXPECT_TRUE(shows(*tmux, list)) << "S: the same page and bar";
  expect_cursor(*tmux, 36, 6, "at the start of the bar on row 2");

  tmux->send_keys({"Up", "Enter"});
  context = list;
  // `context` was copied from a list with its bar on row 2, so the result window is drawn again
  // with the bar on row 1 before the context covers it.
  result_window(context, alpha_rows(21, 25), kEndAt25, 1);
  context_window(context, book_lines(36, 46), 17);
  action_prompt(context);
  EXPECT_TRUE(shows(*tmux, context)) << "row 21, line 41";
  tmux->send_text("e");
  EXPECT_TRUE(shows(*tmux, query_screen())) << "E: the query window, empty";
  type_line(*tmux, "q");
  expect_clean_exit(*tmux, "after the context");
}

TEST_F(QuaridexEndToEnd, TheContextOfAnEarlyLineStartsAtLineOne) {
  auto tmux = start_on_book();
  query_alpha(*tmux);
  tmux->send_keys({"Down", "Down", "Enter"});  // row 3: line 5
  ExpectedScreen s = query_screen("ALPHA", false);
  result_window(s, alpha_rows(1, 20), kMoreAt20, 3);
  context_window(s, book_lines(1, 11), 16);
  action_prompt(s);
  EXPECT_TRUE(shows(*tmux, s)) << "lines 1 to 11, line 5 on row 16";
  tmux->send_text("v");
  tmux->send_keys({"Up", "Up", "Up", "Up", "Up", "Up"});
  EXPECT_TRUE(tmux->wait_until([&] { return tmux->cursor().row == 12; })) << "line 1 is the top row";
  tmux->send_keys({"Enter"});
  s = query_screen("ALPHA", false);
  result_window(s, alpha_rows(1, 20), kMoreAt20, 3);
  context_window(s, book_lines(1, 11), 0);
  action_prompt(s);
  EXPECT_TRUE(shows(*tmux, s)) << "Up on line 1 scrolls nothing";
  // Delete arrives as a sequence of several bytes. If the prompt took only the first, the rest
  // would count as further answers ahead of the "e" that follows.
  tmux->send_keys({"DC"});  // an extended key at the prompt is discarded whole
  tmux->send_text("e");
  EXPECT_TRUE(shows(*tmux, query_screen()));
  type_line(*tmux, "");
  expect_clean_exit(*tmux, "after an early context");
}

// --- help, syntax and nothing found -----------------------------------------------------------

TEST_F(QuaridexEndToEnd, HelpCoversTheScreenAndAKeyBringsTheQueryWindowBack) {
  auto tmux = start_on_book();
  type_line(*tmux, "h");
  EXPECT_TRUE(shows(*tmux, help_screen()));
  // Ten spaces and 28 characters fill columns 1 to 38 of the last line, so the cursor rests in
  // column 39.
  expect_cursor(*tmux, 39, 22, "after the last line");
  tmux->send_keys({"Up"});
  EXPECT_TRUE(shows(*tmux, query_screen())) << "an arrow ends help, and nothing of it is typed";
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after help");
}

TEST_F(QuaridexEndToEnd, ErrorsAreShownInTheBoxAndTheNextQueryIsAskedFor) {
  struct Row {
    const char* what;
    const char* line;
    bool result_window;  // the box stands over the opened result window
    const char* footer;
    const char* first;
    const char* second;
  } rows[] = {
      {"a line that does not parse", "alpha &", false, "", "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]",
       "press any key to repeat. "},
      {"an absent word", "zebra", true, "", "SELECTED WORD(S) OR COMBINATION NOT",
       "FOUND, press any key to continue..."},
      {"an AND without any meeting", "gamma & delta", true, "=   0 <R>estart    ", "NO LOGICAL COMBINATION FOUND",
       "press any key to continue..."},
  };
  // One session runs through all the rows, so each row also shows that an error and the key that
  // closes its box leave the query window ready for the next line.
  auto tmux = start_on_book();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    type_line(*tmux, row.line);
    std::string typed(row.line);
    for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ExpectedScreen s = query_screen(typed, false);
    // A line that parses opens the result window before the search fails, one that does not parse
    // leaves it closed. GAMMA and DELTA both exist, but 30 lines apart, so the AND gives a footer
    // with 0, while the absent word gives no footer at all.
    if (row.result_window) {
      s.window(35, 2, 76, 25, true).text(36, 3, "ID#  Line# Total ").text(53, 3, row.footer);
    }
    message_box(s, row.first, row.second);
    EXPECT_TRUE(shows(*tmux, s));
    tmux->send_text("x");
    EXPECT_TRUE(shows(*tmux, query_screen())) << "the query window, empty";
  }
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after the errors");
}

// --- the end ------------------------------------------------------------------------------------

TEST_F(QuaridexEndToEnd, QQuitAndAnEmptyLineEndWithStatusZeroAndTheTerminalRestored) {
  for (const char* line : {"Q", "QUIT", "quit", ""}) {
    SCOPED_TRACE(std::string("line \"") + line + "\"");
    auto tmux = start_on_book();
    type_line(*tmux, line);
    expect_clean_exit(*tmux, line);
  }
}

TEST_F(QuaridexEndToEnd, QueriesComeFromRedirectedStandardInput) {
  // Two lines and then the end of the input: the third request for a query finds nothing to read,
  // and the program must end with status 0 as if it had been told to quit.
  dir_.write("queries", "alpha\ngamma\n");
  auto tmux = start("BOOK.TXT < queries");
  ExpectedScreen s = query_screen("ALPHA", false);
  result_window(s, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(shows(*tmux, s)) << "the first line of the input";
  tmux->send_text("q");  // the list's keys come from the terminal
  s = query_screen("GAMMA", false);
  result_window(s, {result_row(1, 10, book_line(10))}, "=   1 <R>estart    ", 1);
  EXPECT_TRUE(shows(*tmux, s)) << "the second line";
  tmux->send_text("q");
  expect_clean_exit(*tmux, "the end of the input ends the program");
}

// --- terminals and signals --------------------------------------------------------------------

TEST_F(QuaridexEndToEnd, EveryScreenAfterAKeyReachesTheTerminalInOneWrite) {
  // The case counts write calls in a trace, and without a working strace there is nothing to
  // count.
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
  const std::string log = dir_.file("writes.log");
  auto tmux = start("BOOK.TXT", strace_prefix(log));
  ASSERT_TRUE(shows(*tmux, query_screen()));

  // Each key changes the screen, and the next is typed once the change is there, so that
  // no two screens can go out together.
  ExpectedScreen first_page = query_screen("ALPHA", false);
  // The screens are prepared before the first key, so that the loop below does nothing but send a
  // key and wait for its screen.
  result_window(first_page, alpha_rows(1, 20), kMoreAt20, 1);
  ExpectedScreen second_page = query_screen("ALPHA", false);
  result_window(second_page, alpha_rows(21, 25), kEndAt25, 1);
  ExpectedScreen second_row = query_screen("ALPHA", false);
  result_window(second_row, alpha_rows(21, 25), kEndAt25, 2);
  ExpectedScreen context = second_row;
  context_window(context, book_lines(38, 48), 17);
  action_prompt(context);
  struct Step {
    const char* key;
    ExpectedScreen screen;
  };
  const Step kSteps[] = {
      {"A", query_screen("A")},     {"L", query_screen("AL")}, {"P", query_screen("ALP")}, {"H", query_screen("ALPH")},
      {"A", query_screen("ALPHA")}, {"Enter", first_page},     {"M", second_page},         {"Down", second_row},
      {"Enter", context},           {"e", query_screen()},     {"q", query_screen("Q")},
  };
  for (const Step& step : kSteps) {
    ASSERT_TRUE(tmux->send_keys({step.key}));
    // Fatal, because after one missed screen two updates might share a write, and the count at the
    // end would say nothing.
    ASSERT_TRUE(shows(*tmux, step.screen)) << "after " << step.key;
  }
  // This Enter is kept out of the steps: it ends the program, so no screen of its own follows that
  // could be waited for.
  tmux->send_keys({"Enter"});
  expect_clean_exit(*tmux, "after the session");

  const std::vector<TerminalWrite> writes = screen_writes(read_file(log));
  // When the terminal takes only part of a write, the rest needs another call, and one screen
  // would count as two.
  for (const TerminalWrite& write : writes) EXPECT_EQ(write.written, write.asked) << "a write taken in part";
  // One for the first screen, one for each key's, and the last screen and the terminal given
  // back together.
  EXPECT_EQ(writes.size(), 1 + std::size(kSteps) + 1) << listing(writes);
}

// The state letter of a process in /proc: R, S, T (stopped), ...; '?' when it is gone.
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The line reads like "123 (name) S 1 ...". The name may itself contain spaces and brackets, so
  // the search runs from the end for the last ')'; the state letter stands two characters behind
  // it.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Every cell blank but the text of `first_row` from the top left (what the shell wrote
// there), and in no colour but black or the terminal's own.
::testing::AssertionResult cleared(const TerminalGrid& grid, std::string_view first_row) {
  std::string differences;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell& cell = grid.at(column, row);
      const std::size_t at = static_cast<std::size_t>(column - 1);
      // The words are expected in row 1 alone, from column 1 on; past their end, and in all other
      // rows, a blank is expected. An empty `first_row` therefore asks for a wholly blank screen.
      const std::string expected = row == 1 && at < first_row.size() ? std::string(1, first_row[at]) : " ";
      const bool plain_background = cell.background == kTerminalDefault || cell.background == kTerminalBlack;
      if (cell.text != expected || !plain_background || cell.reverse) {
        differences += "(" + std::to_string(column) + ", " + std::to_string(row) + ") [" + cell.text + "] background " +
                       std::to_string(cell.background) + "\n";
      }
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

TEST_F(QuaridexEndToEnd, WithoutAnAlternateScreenTheEndLeavesTheTerminalCleared) {
  struct Row {
    const char* what;
    const char* term;
    const char* arguments;
    const char* shown;  // the text that is on the screen before the end
    int signal_number;  // 0: the line below is typed
    const char* line;
    int status;
    const char* left;  // what the shell writes at the top left after the program
  };
  const Row kRows[] = {
      {"Q in the query window, linux", "linux", "BOOK.TXT", "TYPE: <SEARCHED WORD(S)>", 0, "Q", 0, ""},
      {"Q in the query window, vt100", "vt100", "BOOK.TXT", "TYPE: <SEARCHED WORD(S)>", 0, "Q", 0, ""},
      {"QUIT at the start screen, linux", "linux", "", "ENTER FILENAME:", 0, "QUIT", 0, ""},
      {"SIGTERM in the query window, linux", "linux", "BOOK.TXT", "TYPE: <SEARCHED WORD(S)>", SIGTERM, "",
       128 + SIGTERM, "Terminated"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    auto tmux = start_as(row.arguments, row.term);
    ASSERT_TRUE(tmux->wait_for_text(row.shown)) << tmux->capture_text();
    // Checks the premise of the case: with an alternate screen the terminal would restore the old
    // contents by itself, and clearing would prove nothing.
    ASSERT_FALSE(tmux->alternate_screen_on()) << "the terminal has none";
    if (row.signal_number != 0) {
      ASSERT_EQ(kill(pid(), row.signal_number), 0);
    } else {
      type_line(*tmux, row.line);
    }
    // A shell reports a child killed by signal n as 128 + n, so SIGTERM, number 15, gives 143. The
    // word "Terminated" expected on the screen comes from the shell too, so the program has to die
    // of the signal and not just exit with that number.
    ASSERT_EQ(tmux->wait_for_exit(), row.status);
    EXPECT_TRUE(cleared(tmux->capture_grid(), row.left)) << tmux->capture_text();
    // The top left of the cleared screen, or the start of the row under the shell's words.
    expect_cursor(*tmux, 1, row.left[0] == '\0' ? 1 : 2, "where the shell goes on");
    // Compared here directly because expect_clean_exit() insists on status 0, which the SIGTERM
    // row does not have.
    EXPECT_EQ(read_file(dir_.file("modes.after")), read_file(dir_.file("modes.before"))) << "the terminal modes";
  }
}

TEST_F(QuaridexEndToEnd, ATerminalThatCannotPlaceTheCursorIsRefusedBeforeTheScreenIsTouched) {
  // A description of our own: a terminal that can clear and ring but not move the cursor.
  const std::string terminfo = dir_.file("terminfo");
  dir_.write(
      "nocup.src",
      "nocup|a terminal without cursor motion,\n\tam, cols#80, lines#25,\n\tbel=^G, clear=\\E[H\\E[J, cr=\\r,\n");
  // The compiled description goes into the case's own folder and leaves the system's database
  // alone; the TERMINFO setting in the command below points the program to it.
  const std::string compile = "tic -o '" + terminfo + "' '" + dir_.file("nocup.src") + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  struct Row {
    const char* term;
    const char* message;
  };
  const Row kRows[] = {
      {"dumb", "quaridex: terminal type 'dumb' cannot place the cursor\n"},
      {"nocup", "quaridex: terminal type 'nocup' cannot place the cursor\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.term);
    // The words are printed without a line end, to leave a mark that any clearing or drawing would
    // disturb. Standard error goes to a file, so the refusal itself cannot alter the screen
    // either.
    const std::string command = "printf 'THE SHELL WAS HERE'; TERMINFO='" + terminfo + "' '" + kProgram +
                                "' BOOK.TXT 2> '" + dir_.file("errors") + "'";
    TmuxSession tmux({.command = command, .term = row.term, .working_directory = dir_.path().string()});
    ASSERT_TRUE(tmux.started()) << tmux.error();
    EXPECT_EQ(tmux.wait_for_exit(), 1);
    EXPECT_EQ(read_file(dir_.file("errors")), row.message);
    // 18 characters and the line end make 19: the first row must hold the shell's words and
    // nothing after them.
    EXPECT_EQ(tmux.capture_text().substr(0, 19), "THE SHELL WAS HERE\n") << "nothing was written to the screen";
    EXPECT_FALSE(tmux.alternate_screen_on());
  }
}

TEST_F(QuaridexEndToEnd, SuspendedByAnotherProcessTheProgramGivesTheTerminalBackAndTakesItWhole) {
  // The last argument is essential: the system does not let SIGTSTP stop a process whose group is
  // orphaned, so the program has to run as a proper job.
  auto tmux = start_as("BOOK.TXT", "tmux-256color", true);
  ASSERT_TRUE(shows(*tmux, query_screen()));
  query_alpha(*tmux);
  ASSERT_EQ(kill(pid(), SIGTSTP), 0);
  // kill() returns before the program has reacted. Only in state T has it finished handing the
  // terminal back, so the checks of the screen must wait for that.
  ASSERT_TRUE(tmux->wait_until([&] { return process_state(pid()) == 'T'; })) << "stopped";
  EXPECT_FALSE(tmux->alternate_screen_on()) << "the shell's screen while stopped";
  EXPECT_TRUE(tmux->cursor().visible);
  // What a job-control shell says meanwhile; the shell goes on under it after the end.
  {
    // Opens the pane's own terminal as a second writer, which puts the words on the screen as a
    // shell would. The block closes the stream before the program is continued.
    std::ofstream shell(tmux->format("#{pane_tty}"));
    shell << "[1]+  Stopped\r\n$ fg\r\n" << std::flush;
  }
  // The words must have arrived before SIGCONT goes out; later ones could land in the middle of
  // the program's screen.
  ASSERT_TRUE(tmux->wait_for_row(2, "$ fg"));
  ASSERT_EQ(kill(pid(), SIGCONT), 0);
  ExpectedScreen list = query_screen("ALPHA", false);
  result_window(list, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(shows(*tmux, list)) << "the list comes back whole";
  tmux->send_keys({"Down"});
  result_window(list, alpha_rows(1, 20), kMoreAt20, 2);
  EXPECT_TRUE(shows(*tmux, list)) << "and takes its keys";
  tmux->send_text("q");
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after a suspension");
  EXPECT_EQ(tmux->row_text(2), "$ fg") << "the shell's screen is back";
  // The two lines written while the program was stopped fill rows 1 and 2 and end in a line feed,
  // so the shell's cursor was at column 1 of row 3.
  expect_cursor(*tmux, 1, 3, "where the shell left it before the program went on");
}

TEST_F(QuaridexEndToEnd, AStormOfStopsAndContinuesWhileBrowsingNeverLeavesTheTerminalRaw) {
  auto tmux = start_as("BOOK.TXT", "tmux-256color", true);
  ASSERT_TRUE(shows(*tmux, query_screen()));
  query_alpha(*tmux);
  const pid_t program = pid();
  // Nothing waits between the signals, so they strike at arbitrary moments, also while the program
  // is giving the terminal back or taking it again. Signals of one kind do not queue, and a
  // continue cancels a pending stop, so the number of real stops varies from run to run.
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(kill(program, SIGTSTP), 0) << i;
    ASSERT_EQ(kill(program, SIGCONT), 0) << i;
  }
  // A stop that the program takes after the last continue leaves it stopped, as it would
  // any program; it is continued until it runs.
  ExpectedScreen list = query_screen("ALPHA", false);
  result_window(list, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(tmux->wait_until([&] {
    // Checked at every poll and not once, since a late stop may take effect only after the first
    // look.
    if (process_state(program) == 'T') kill(program, SIGCONT);
    return static_cast<bool>(list.matches(tmux->capture_grid()));
  })) << list.matches(tmux->capture_grid()).message();
  tmux->send_keys({"Down"});
  result_window(list, alpha_rows(1, 20), kMoreAt20, 2);
  EXPECT_TRUE(shows(*tmux, list)) << "the list takes its keys";
  tmux->send_text("q");
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after the storm");
  EXPECT_EQ(read_file(dir_.file("settings.after")), read_file(dir_.file("settings.before"))) << "stty -a";
}

TEST_F(QuaridexEndToEnd, CtrlJAtTheKeyboardDoesNotEndTheLine) {
  auto tmux = start_on_book();
  tmux->send_text("alp");
  // Ctrl-J sends a line feed, Enter a carriage return. A terminal that turned the second into the
  // first would make them the same key, so the program must be reading them untranslated.
  tmux->send_keys({"C-j"});
  tmux->send_text("ha");
  // The brackets are still expected here, which is the sign that the line has not been ended.
  EXPECT_TRUE(shows(*tmux, query_screen("ALPHA"))) << "the line is still being typed, the line feed left out";
  tmux->send_keys({"Enter"});
  ExpectedScreen s = query_screen("ALPHA", false);
  result_window(s, alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(shows(*tmux, s));
  tmux->send_text("q");
  type_line(*tmux, "Q");
  expect_clean_exit(*tmux, "after a Ctrl-J");
}

TEST(QuaridexWithoutATerminal, HelpAndVersionNeedNoTerminalAndTryNoFile) {
  struct Row {
    const char* option;
    const char* first_line;
  } rows[] = {{"--help", "usage: quaridex [--] [TEXTFILE [WORDLIST [INDEX]]]\n"}, {"--version", "quaridex 1.0.0\n"}};
  for (const Row& row : rows) {
    // Standard error is joined to the pipe, so a complaint printed first would be read in place of
    // the expected line and fail the comparison.
    const std::string command = "'" + kProgram + "' " + row.option + " < /dev/null 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    const int status = ::pclose(pipe);
    EXPECT_TRUE(read) << row.option;
    EXPECT_STREQ(line, row.first_line) << row.option;
    EXPECT_EQ(WEXITSTATUS(status), 0) << row.option;
  }
}

TEST(QuaridexWithoutATerminal, HelpAndVersionThatCannotBeWrittenSaySoAndFail) {
  struct Row {
    const char* what;
    // The shell obeys redirections from left to right: 2>&1 sends errors to the pipe first, and
    // only then is standard output moved away or closed. The other way round, the message would
    // follow standard output and be lost.
    const char* redirect;
    const char* message;
  } rows[] = {
      {"--help to a full disk", "--help 2>&1 >/dev/full",
       "quaridex: cannot write to standard output: No space left on device\n"},
      {"--version to a closed output", "--version 2>&1 >&-",
       "quaridex: cannot write to standard output: Bad file descriptor\n"},
  };
  for (const Row& row : rows) {
    // Standard error goes to the pipe, standard output where the row says.
    const std::string command = "'" + kProgram + "' " + row.redirect + " </dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1) << row.what;
    // The whole output is compared, so the message must come once and with nothing around it.
    EXPECT_EQ(output, row.message) << row.what;
  }
}

TEST(QuaridexWithoutATerminal, AnUnknownOptionGetsTheUsageAndStatusTwo) {
  // A long option and a single-dash one are refused alike, since a leading '-' marks an option;
  // "--" in front is what lets a file with such a name through.
  for (const char* option : {"--bogus", "-x"}) {
    const std::string command = "'" + kProgram + "' " + option + " BOOK.TXT </dev/null 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Status 2 sets a wrong command line apart from the 1 that the neighbouring cases expect for
    // failures while running.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2) << option;
    EXPECT_EQ(output, std::string("quaridex: unknown option '") + option +
                          "' (a file name that begins with '-' goes after --)\n"
                          "usage: quaridex [--] [TEXTFILE [WORDLIST [INDEX]]]\n"
                          "       quaridex --help | --version\n")
        << option;
  }
}

TEST(QuaridexWithoutATerminal, SaysSoInOneLineAndEndsWithStatusOne) {
  // setsid leaves the program without a controlling terminal, so /dev/tty cannot be opened.
  const std::string command = "setsid '" + kProgram + "' BOOK.TXT < /dev/null 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // Started from popen()'s shell, setsid leads no process group, so it needs no fork and turns
  // into the program itself; the status read here is therefore the program's own.
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // rfind() with position 0 can match only at the very start, so this tests for a prefix. The rest
  // of the wording is left open; only its being a single finished line is required.
  EXPECT_EQ(output.rfind("quaridex: ", 0), 0u) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}  // namespace
}  // namespace quaridex::testing
