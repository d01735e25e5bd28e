/*
 * Checks how the three file names of a base are found and what the program shows when the files
 * cannot be opened. The first part calls the name functions directly with tables of input and
 * expected names. The rest mostly runs the whole program with queued keys and reads back recorded
 * screens by the places that type returned, following the way from arguments to namecont to the
 * prompt; a failed open leads through a message box to the prompt. The last case calls
 * open_text_base itself to see what a failed attempt leaves open.
 */
#include "control/start_up.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control_fixture.hpp"
#include "screen/windows.hpp"
#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// How GoogleTest shows a set of names in a failure.
void PrintTo(const TextBaseNames& n, std::ostream* out) {
  *out << "{" << n.text_name << ", " << n.list_name << ", " << n.index_name << "}";
}
}  // namespace quaridex::textbase

namespace quaridex::control {

namespace {

using testing::ControlTest;
using testing::kEmptyQueryField;
using testing::Picture;
using testing::picture;
using testing::query_window_picture;
using testing::ScopedTempDir;
using testing::screen_matches;
using testing::ScreenPicture;
using testing::with_error_box;
using testing::WorkingFolder;

// The screen the program leaves: blank, light grey on black, the cursor at the top left.
::testing::AssertionResult is_exit_screen(const platform::Console& console) {
  // Rows and columns count from 1. The first wrong cell ends the search and is named in the
  // failure, which a plain true or false could not do.
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      if (console.cell(column, row) != platform::Cell{' ', 0x07}) {
        return ::testing::AssertionFailure() << "cell (" << column << ", " << row << ") is not a blank in 0x07";
      }
    }
  }
  if (console.cursor_column() != 1 || console.cursor_row() != 1) {
    return ::testing::AssertionFailure() << "the cursor is at (" << console.cursor_column() << ", "
                                         << console.cursor_row() << ")";
  }
  return ::testing::AssertionSuccess();
}

// The characters of `count` cells from (column, row), as stored.
std::string cells_text(const platform::Console& console, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text.push_back(static_cast<char>(console.cell(c, row).character));
  return text;
}

// The order is text, word list, index, the same as on the command line and in the tables below.
TextBaseNames names(std::string text, std::string list, std::string index) {
  return TextBaseNames{std::move(text), std::move(list), std::move(index)};
}

// The names stay readable after the files are closed, so cases can ask for them once the program
// has ended.
TextBaseNames names_in_use() { return program_base().names; }

// --- the names, as functions ---------------------------------------------------------

TEST(NamesFromArguments, NamesNotGivenComeFromTheFirstWithItsExtensionReplaced) {
  // The first name is kept as given, even without an extension. For the others only the last point
  // of the file name part counts: my.notes.txt gives my.notes.LST, the point in v1.2/BIBLE belongs
  // to the folder, and the leading point of .hidden starts no extension. A second or third
  // argument is taken as it stands.
  struct Case {
    std::vector<std::string> arguments;
    TextBaseNames expected;
  } cases[] = {
      {{"BIBLE.TXT"}, names("BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX")},
      {{"texts/BIBLE.TXT"}, names("texts/BIBLE.TXT", "texts/BIBLE.LST", "texts/BIBLE.IDX")},
      {{"texts/BIBLE"}, names("texts/BIBLE", "texts/BIBLE.LST", "texts/BIBLE.IDX")},
      {{"v1.2/BIBLE"}, names("v1.2/BIBLE", "v1.2/BIBLE.LST", "v1.2/BIBLE.IDX")},
      {{"my.notes.txt"}, names("my.notes.txt", "my.notes.LST", "my.notes.IDX")},
      {{".hidden"}, names(".hidden", ".hidden.LST", ".hidden.IDX")},
      {{"BIBLE.TXT", "WORDS.LST"}, names("BIBLE.TXT", "WORDS.LST", "BIBLE.IDX")},
      {{"a.txt", "b.words", "c"}, names("a.txt", "b.words", "c")},
      {{"A_NAME_OF_MORE_THAN_13.TXT"},
       names("A_NAME_OF_MORE_THAN_13.TXT", "A_NAME_OF_MORE_THAN_13.LST", "A_NAME_OF_MORE_THAN_13.IDX")},
  };
  for (const Case& c : cases) {
    // The number of arguments is printed too, because several cases share the same first argument.
    EXPECT_EQ(names_from_arguments(c.arguments), c.expected)
        << c.arguments[0] << " (" << c.arguments.size() << " arguments)";
  }
}

TEST(NamesFromLine, APointInTheFileNamePartNamesTheTextFile) {
  // A line without a point gets .TXT added, unlike an argument. With a point the text name is kept
  // and the other two are cut at the first point, so A.B.C gives A.LST, where an argument would be
  // cut at the last. Points in folders do not count, and blanks are part of the name.
  struct Case {
    const char* line;
    TextBaseNames expected;
  } cases[] = {
      {"MYBASE", names("MYBASE.TXT", "MYBASE.LST", "MYBASE.IDX")},
      {"MYBASE.DAT", names("MYBASE.DAT", "MYBASE.LST", "MYBASE.IDX")},
      {"A.B.C", names("A.B.C", "A.LST", "A.IDX")},
      {"../data/BIBLE", names("../data/BIBLE.TXT", "../data/BIBLE.LST", "../data/BIBLE.IDX")},
      {"../data/BIBLE.DAT", names("../data/BIBLE.DAT", "../data/BIBLE.LST", "../data/BIBLE.IDX")},
      {"v1.2/BIBLE", names("v1.2/BIBLE.TXT", "v1.2/BIBLE.LST", "v1.2/BIBLE.IDX")},
      {"./A.B", names("./A.B", "./A.LST", "./A.IDX")},
      {" BIBLE ", names(" BIBLE .TXT", " BIBLE .LST", " BIBLE .IDX")},
      {"A_BASE_NAME_OF_32_CHARACTERS_XYZ",
       names("A_BASE_NAME_OF_32_CHARACTERS_XYZ.TXT", "A_BASE_NAME_OF_32_CHARACTERS_XYZ.LST",
             "A_BASE_NAME_OF_32_CHARACTERS_XYZ.IDX")},
  };
  for (const Case& c : cases) EXPECT_EQ(names_from_line(c.line), c.expected) << "line \"" << c.line << "\"";
}

TEST(ReadNamecont, TakesTheFirstLineUpTo39Characters) {
  struct Case {
    const char* name;
    // CR, LF or Ctrl-Z, whichever comes first, ends the line. In the Ctrl-Z case the escape is
    // exactly one byte, because the L behind it is not a hexadecimal digit.
    std::string bytes;
    // An empty file and an empty first line both count as read, with an empty result; the limit of
    // 39 drops the last 6 of 45 characters.
    std::string expected;
  } cases[] = {
      {"CR LF", "BIBLE\r\nOTHER\r\n", "BIBLE"},
      {"lone LF", "BIBLE\nOTHER\n", "BIBLE"},
      {"lone CR", "BIBLE\rOTHER", "BIBLE"},
      {"end of file", "BIBLE", "BIBLE"},
      {"Ctrl-Z ends the file", std::string("BIB\x1aLE\r\n"), "BIB"},
      {"blanks are kept", "  BIBLE  \r\n", "  BIBLE  "},
      {"a path with folders", "../data/bible\n", "../data/bible"},
      {"45 characters give 39", std::string(45, 'X') + "\n", std::string(39, 'X')},
      {"an empty file", "", ""},
      {"an empty first line", "\r\nBIBLE\r\n", ""},
  };
  for (const Case& c : cases) {
    // Each case gets a folder of its own, as namecont is looked for in the working folder.
    ScopedTempDir dir;
    WorkingFolder here(dir.path());
    dir.write("namecont", c.bytes);
    // The old content must be gone afterwards, also when the line read is empty.
    std::string line = "left over";
    EXPECT_TRUE(read_namecont(line)) << c.name;
    EXPECT_EQ(line, c.expected) << c.name;
  }
  // A folder without the file is what makes the function return false, which keeps it apart from a
  // file that is there but empty.
  ScopedTempDir dir;
  WorkingFolder here(dir.path());
  std::string line;
  EXPECT_FALSE(read_namecont(line)) << "no namecont in the folder";
}

TEST(FindNameAnyCase, TakesTheOnlyEntryThatMatchesWithoutRegardToCase) {
  ScopedTempDir dir;
  WorkingFolder here(dir.path());
  // two.idx and Two.Idx differ only in case, so this needs a file system that tells them apart.
  // TWO.IDX.x is there to show that an entry must match over its whole length.
  for (const char* file : {"bible.txt", "BOTH.txt", "Data/notes.lst", "two.idx", "TWO.IDX.x", "Two.Idx", "sub/ONE"}) {
    std::filesystem::create_directories(std::filesystem::path(dir.file(file)).parent_path());
    dir.write(file, "x");
  }
  // Together with BOTH.txt this gives BOTH.TXT two candidates and no exact entry.
  dir.write("both.TXT", "x");
  // A path comes back unchanged when it exists, when a part of it has no match or when a part has
  // more than one. Otherwise each folder and the file name are looked up in turn, with the points
  // of ./ and ../ kept: ./DATA/../data becomes ./Data/../Data.
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"bible.txt", "bible.txt"},  // exists as written
      {"BIBLE.TXT", "bible.txt"},  // the only match
      {"Bible.Txt", "bible.txt"},
      {"BOTH.txt", "BOTH.txt"},              // exists as written, although another matches too
      {"BOTH.TXT", "BOTH.TXT"},              // two match: neither is taken
      {"DATA/NOTES.LST", "Data/notes.lst"},  // folder by folder
      {"./DATA/../data/NOTES.LST", "./Data/../Data/notes.lst"},
      {"TWO.IDX", "TWO.IDX"},  // two.idx and Two.Idx
      {"SUB/one", "sub/ONE"},
      {"MISSING.TXT", "MISSING.TXT"},
      {"NODIR/NOTES.LST", "NODIR/NOTES.LST"},
      {dir.file("BIBLE.TXT"), dir.file("bible.txt")},  // from the root
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(find_name_any_case(c.path), c.expected) << "path \"" << c.path << "\"";
}

// --- the start screen and its prompt ----------------------------------------------------

TEST_F(ControlTest, StartScreenAsksForTheNameWithTheFieldBehindThePrompt) {
  // The place of the q names the screen as it was before the first key, so the field must still be
  // empty there.
  const int prompt = type("q\r");
  EXPECT_EQ(run(), kExitSuccess);
  const platform::Console& screen = screen_at(prompt);
  EXPECT_TRUE(testing::start_window_picture(testing::kEmptyStartField).matches(screen));
  EXPECT_EQ(screen.cursor_column(), 22) << "the cursor stands on the field's first cell";
  EXPECT_EQ(screen.cursor_row(), 15);
  EXPECT_TRUE(screen.cursor_visible());
  // screen_ itself has moved on to the final state by now, while `screen` is the copy from the
  // prompt.
  EXPECT_TRUE(is_exit_screen(screen_));
}

TEST_F(ControlTest, CommandWordsAtThePromptEndTheProgramAtOnce) {
  // At the prompt h quits like q, while the query window answers it with help. Empty and blank
  // lines quit as well, so none of these lines may be tried as a file name.
  struct Case {
    const char* name;
    const char* keys;
  } cases[] = {
      {"q", "q\r"},
      {"quit", "quit\r"},
      {"QUIT", "QUIT\r"},
      {"h does not show help here", "h\r"},
      {"an empty line", "\r"},
      {"blanks only", "   \r"},
      {"Q and blanks", "Q  \r"},
      {"Esc ends the line as Enter does", "q\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    type(c.keys);
    EXPECT_EQ(run(), kExitSuccess);
    EXPECT_EQ(keys_.keys_left(), 0u) << "nothing but the line was read";
    // No case in this loop may ring, so the running count can be compared with 0 directly.
    EXPECT_EQ(screen_.bells(), 0) << "no file was tried";
    EXPECT_TRUE(is_exit_screen(screen_));
    EXPECT_FALSE(textbase::text_base_open(program_base()));
  }
}

// --- where the names come from ----------------------------------------------------------

struct ResolutionCase {
  const char* name;
  // Exactly three entries are needed, because the test takes them by index.
  std::vector<std::string> files;  // text, list, index, as written in the folder
  std::vector<std::string> arguments;
  const char* namecont;    // nullptr: none
  const char* typed;       // nullptr: nothing is typed at the prompt
  // Spelled as on disk, not as typed: a name found without regard to case is reported as the entry
  // that matched.
  TextBaseNames expected;  // the names of the files opened
};

// In the small-letter cases the derived names end in .LST and .IDX and match the files only
// through the lookup without regard to case. Where arguments compete with namecont, namecont names
// a base that does not exist, so trying it would bring up a message box. Typed names arrive in
// capitals, which is why mybase opens MYBASE.TXT.
const ResolutionCase kResolutionCases[] = {
    {"one argument",
     {"BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX"},
     {"BIBLE.TXT"},
     nullptr,
     nullptr,
     names("BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX")},
    {"one argument with a folder",
     {"texts/BIBLE.TXT", "texts/BIBLE.LST", "texts/BIBLE.IDX"},
     {"texts/BIBLE.TXT"},
     nullptr,
     nullptr,
     names("texts/BIBLE.TXT", "texts/BIBLE.LST", "texts/BIBLE.IDX")},
    {"one argument in small letters",
     {"bible.txt", "bible.lst", "bible.idx"},
     {"bible.txt"},
     nullptr,
     nullptr,
     names("bible.txt", "bible.lst", "bible.idx")},
    {"two arguments",
     {"B.TXT", "words.lst", "B.IDX"},
     {"B.TXT", "words.lst"},
     nullptr,
     nullptr,
     names("B.TXT", "words.lst", "B.IDX")},
    {"three arguments, a fourth ignored",
     {"a.txt", "b.words", "c"},
     {"a.txt", "b.words", "c", "ignored"},
     nullptr,
     nullptr,
     names("a.txt", "b.words", "c")},
    {"arguments win over namecont",
     {"BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX"},
     {"BIBLE.TXT"},
     "OTHER\r\n",
     nullptr,
     names("BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX")},
    {"namecont",
     {"BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX"},
     {},
     "BIBLE\r\n",
     nullptr,
     names("BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX")},
    {"namecont without a line end",
     {"BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX"},
     {},
     "BIBLE",
     nullptr,
     names("BIBLE.TXT", "BIBLE.LST", "BIBLE.IDX")},
    {"namecont with a folder",
     {"sub/BIBLE.TXT", "sub/BIBLE.LST", "sub/BIBLE.IDX"},
     {},
     "sub/BIBLE\n",
     nullptr,
     names("sub/BIBLE.TXT", "sub/BIBLE.LST", "sub/BIBLE.IDX")},
    {"namecont with a point",
     {"BIBLE.DAT", "BIBLE.LST", "BIBLE.IDX"},
     {},
     "BIBLE.DAT\n",
     nullptr,
     names("BIBLE.DAT", "BIBLE.LST", "BIBLE.IDX")},
    {"namecont in small letters",
     {"bible.txt", "bible.lst", "bible.idx"},
     {},
     "bible\n",
     nullptr,
     names("bible.txt", "bible.lst", "bible.idx")},
    {"typed name",
     {"MYBASE.TXT", "MYBASE.LST", "MYBASE.IDX"},
     {},
     nullptr,
     "mybase\r",
     names("MYBASE.TXT", "MYBASE.LST", "MYBASE.IDX")},
    {"typed name with a point",
     {"MYBASE.DAT", "MYBASE.LST", "MYBASE.IDX"},
     {},
     nullptr,
     "MYBASE.DAT\r",
     names("MYBASE.DAT", "MYBASE.LST", "MYBASE.IDX")},
    {"typed name with two points",
     {"A.B.C", "A.LST", "A.IDX"},
     {},
     nullptr,
     "a.b.c\r",
     names("A.B.C", "A.LST", "A.IDX")},
    {"typed name of lower-case files",
     {"bible.txt", "bible.lst", "bible.idx"},
     {},
     nullptr,
     "bible\r",
     names("bible.txt", "bible.lst", "bible.idx")},
    {"typed path with a point in a folder",
     {"v1.2/bible.txt", "v1.2/bible.lst", "v1.2/bible.idx"},
     {},
     nullptr,
     "v1.2/bible\r",
     names("v1.2/bible.txt", "v1.2/bible.lst", "v1.2/bible.idx")},
    {"typed name of more than 13 characters",
     {"A_LONG_BASE_NAME.TXT", "A_LONG_BASE_NAME.LST", "A_LONG_BASE_NAME.IDX"},
     {},
     nullptr,
     "a_long_base_name\r",
     names("A_LONG_BASE_NAME.TXT", "A_LONG_BASE_NAME.LST", "A_LONG_BASE_NAME.IDX")},
};

TEST_F(ControlTest, NamesComeFromTheArgumentsNamecontOrThePrompt) {
  for (const ResolutionCase& c : kResolutionCases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    ScopedTempDir folder;
    // Goes out of scope before the folder above it, so the program's working folder is restored
    // before the temporary one is given up.
    WorkingFolder here(folder.path());
    testing::write_book_in(folder, c.files[0], c.files[1], c.files[2]);
    if (c.namecont != nullptr) folder.write("namecont", c.namecont);
    // Only for cases that get as far as the prompt; elsewhere these keys would end up in the query
    // field.
    if (c.typed != nullptr) type(c.typed);
    // The query window is the first to read these keys when the names were right. With a wrong
    // name the message box would take the Q instead, and the picture below would not match.
    const int query = type("Q\r");
    // Taken before the run because the console's count covers all earlier cases.
    const int bells = screen_.bells();
    EXPECT_EQ(run(c.arguments), kExitSuccess);
    EXPECT_EQ(screen_.bells(), bells) << "no message box";
    EXPECT_EQ(names_in_use(), c.expected);
    EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query))) << "the query loop asked for a query";
    // run_program has returned, so closing is its own work and not left to the test.
    EXPECT_FALSE(textbase::text_base_open(program_base())) << "the files are closed at the end";
  }
}

TEST_F(ControlTest, AFailedOpenShowsTheBoxAndThenAsksAtThePrompt) {
  // Besides wrong names the cases give things that exist but are no regular file: a folder, a
  // named pipe, a device. Each stands in a different one of the three places, with the files
  // before it in order, so a check made on the text file alone would not be enough.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* namecont;
    const char* typed;  // the wrong name typed at the prompt
  } cases[] = {
      {"a wrong argument", {"NOSUCH.TXT"}, nullptr, nullptr},
      {"an argument naming a base without its index", {"NOINDEX.TXT"}, nullptr, nullptr},
      {"an argument naming a folder", {"folder"}, nullptr, nullptr},
      {"a word list that is a folder", {"RIGHT.TXT", "folder", "RIGHT.IDX"}, nullptr, nullptr},
      {"a text that is a named pipe, which must not block", {"PIPE.TXT"}, nullptr, nullptr},
      {"an index that is a named pipe", {"RIGHT.TXT", "RIGHT.LST", "PIPE.IDX"}, nullptr, nullptr},
      {"a word list that is a device", {"RIGHT.TXT", "/dev/null", "RIGHT.IDX"}, nullptr, nullptr},
      {"the plain source beside the base made from it", {"plain.txt"}, nullptr, nullptr},
      {"a typed name of a text not in slots", {}, nullptr, "plain.txt\r"},
      {"a wrong namecont", {}, "NOSUCH\r\n", nullptr},
      {"a wrong typed name", {}, nullptr, "nosuch\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    ScopedTempDir folder;
    WorkingFolder here(folder.path());
    testing::write_book_in(folder, "RIGHT.TXT", "RIGHT.LST", "RIGHT.IDX");
    // The index goes to folder/x, which does two jobs: NOINDEX.IDX stays missing, and a folder
    // called folder exists for the cases that name one.
    testing::write_book_in(folder, "NOINDEX.TXT", "NOINDEX.LST", "folder/x");
    testing::write_book_in(folder, "PIPE.TXT", "PIPE.LST", "PIPE.IDX");
    // The base is first written whole and then loses its text and index, so that PIPE.LST remains
    // a proper word list between two pipes.
    std::filesystem::remove(folder.file("PIPE.TXT"));
    std::filesystem::remove(folder.file("PIPE.IDX"));
    // Nothing writes to the pipes, so an ordinary open for reading would wait for ever and the
    // case would hang instead of failing.
    ASSERT_EQ(mkfifo(folder.file("PIPE.TXT").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.file("PIPE.IDX").c_str(), 0600), 0);
    // The source text, lines of any length, with the word list and index of a base beside it.
    testing::write_book_in(folder, "PLAIN.TXT", "PLAIN.LST", "PLAIN.IDX");
    // The source takes the place of the slotted text, with a good word list and index still beside
    // it. All three files can be found and opened, so the refusal has to come from the content of
    // the text.
    std::filesystem::remove(folder.file("PLAIN.TXT"));
    folder.write("plain.txt", "the book's source\nas it was written\nbefore the base was made from it\n");
    if (c.namecont != nullptr) folder.write("namecont", c.namecont);
    if (c.typed != nullptr) type(c.typed);
    // One key for the box, then the right name, then the quit line. Even when the wrong name came
    // from namecont or an argument, the next pass goes to the prompt and does not try that source
    // again.
    const int box = type(" ");
    const int prompt = type("right\r");
    const int query = type("Q\r");
    const int bells = screen_.bells();
    EXPECT_EQ(run(c.arguments), kExitSuccess);
    // Exactly one: the right name typed next must not ring.
    EXPECT_EQ(screen_.bells(), bells + 1) << "one box, with its bell";
    const platform::Console& box_screen = screen_at(box);
    EXPECT_EQ(cells_text(box_screen, 14, 13, 17), "FILE(S) NOT FOUND");
    // 0xC9 is the double-line upper left corner in the PC character set. The brackets around the
    // cell are needed because the macro would otherwise split its arguments at the comma inside
    // the braces.
    EXPECT_EQ(box_screen.cell(10, 10), (platform::Cell{0xC9, 0x17})) << "the box's corner";
    // The second line starts in column 14 and has 28 characters: 14 + 28 = 42.
    EXPECT_EQ(box_screen.cursor_column(), 42) << "the cursor waits behind the second line";
    EXPECT_EQ(box_screen.cursor_row(), 14);
    // The field is empty again, also after a wrong name was typed into it.
    EXPECT_TRUE(testing::start_window_picture(testing::kEmptyStartField).matches(screen_at(prompt)))
        << "the next pass asks for a name";
    EXPECT_EQ(names_in_use(), names("RIGHT.TXT", "RIGHT.LST", "RIGHT.IDX"));
    EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query)));
  }
}

TEST_F(ControlTest, TheBoxOfAWrongTypedNameStandsOverTheStartScreen) {
  type("nosuch\r");
  const int box = type(" ");
  type("q\r");
  EXPECT_EQ(run(), kExitSuccess);
  // The field under the box is already empty, unlike the query window, which keeps the typed line
  // under its syntax box.
  Picture start_with_box = testing::start_window_picture(testing::kEmptyStartField);
  EXPECT_TRUE(
      with_error_box(start_with_box, "FILE(S) NOT FOUND", "press any key to continue...").matches(screen_at(box)));
}

TEST_F(ControlTest, TheBoxOfAWrongArgumentStandsOverTheEmptyScreen) {
  // The argument is tried before a start screen is drawn, so the box is the first thing to wait
  // for a key.
  const int box = type(" ");
  type("q\r");
  EXPECT_EQ(run({"NOSUCH.TXT"}), kExitSuccess);
  // No text and the fill m: under the box there is only the plain background.
  Picture box_on_magenta("", 'm');
  EXPECT_TRUE(
      with_error_box(box_on_magenta, "FILE(S) NOT FOUND", "press any key to continue...").matches(screen_at(box)));
}

TEST_F(ControlTest, AfterAFailedOpenTheUserCanQuitAtThePrompt) {
  // Closes the message box; without it the box would take the q of quit and the prompt would read
  // uit as a name.
  type(" ");
  type("quit\r");
  EXPECT_EQ(run({"NOSUCH.TXT"}), kExitSuccess);
  EXPECT_TRUE(is_exit_screen(screen_));
}

TEST_F(ControlTest, AFailedAttemptClosesTheFilesItOpened) {
  // The index has another stem, so opening BASE gets through the text and the word list and fails
  // at the third file.
  write_book("BASE.TXT", "BASE.LST", "OTHER.IDX");
  // The failed open shows its box and waits, so a key has to be queued before the call.
  type(" ");
  // run is not used here, so the window table the message box needs is set up by hand.
  screen::init_window_table();
  // 0 reports failure and 1 success, the opposite of an exit status.
  EXPECT_EQ(open_text_base(names("BASE.TXT", "BASE.LST", "BASE.IDX")), 0);
  EXPECT_FALSE(textbase::text_base_open(program_base())) << "the text file and the word list opened first are closed";
  EXPECT_EQ(open_text_base(names("BASE.TXT", "BASE.LST", "other.idx")), 1)
      << "a name that matches without regard to case";
  // The name is kept as the entry on disk spells it, not as it was asked for.
  EXPECT_EQ(program_base().names.index_name, "OTHER.IDX");
  // The same call that closes everything after a failure leaves the files open after a success,
  // ready for queries.
  EXPECT_TRUE(textbase::text_base_open(program_base()));
}

}  // namespace
}  // namespace quaridex::control
