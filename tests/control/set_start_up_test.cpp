// Opening a set of volumes at start-up: by its name (with or without ".volumes") from the
// command line, namecont or the prompt; and every listing that is not the set's own refused
// with the box a wrong name gets, the user then asked for another name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "control/start_up.hpp"
#include "control_fixture.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::control {
namespace {

using testing::ControlTest;
using testing::ScopedTempDir;
using testing::WorkingFolder;

// The characters of `count` cells from (column, row), as stored.
std::string cells_text(const platform::Console& console, int column, int row, int count) {
  // Bytes are taken over without conversion, so the expected strings are compared with the stored
  // character codes.
  std::string text;
  for (int c = column; c < column + count; ++c) text.push_back(static_cast<char>(console.cell(c, row).character));
  return text;
}

// Three volumes of three lines, ZETA on the last volume's last line only (line 9 through
// the set), and their listing.
void write_set(const ScopedTempDir& folder, const std::string& in = "") {
  const std::string name = "SET";
  const std::vector<std::vector<std::string>> volumes{
      {"alpha one", "alpha two", "alpha three"},
      {"beta four", "beta five", "beta six"},
      {"gamma seven", "gamma eight", "ZETA ends the set on nine"},
  };
  std::string listing = "# volume and the line of the source it starts at\n";
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    const std::string volume = name + std::to_string(v + 1);
    testing::write_book_in(folder, in + volume + ".TXT", in + volume + ".LST", in + volume + ".IDX", volumes[v]);
    // The folder `in` goes into the file names but not into the listing, because a listing names
    // volumes of its own folder without a path.
    listing += volume + " " + std::to_string(3 * v + 1) + "\n";
  }
  folder.write(in + name + ".volumes", listing);
}

constexpr std::string_view kZetaRow = "1    9     ZETA ends the set on nine";

TEST_F(ControlTest, ASetOpensByItsNameFromEveryPlaceANameComesFrom) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* namecont;  // nullptr: none
    const char* typed;     // nullptr: nothing typed at the prompt
  } cases[] = {
      {"the set's name", {"SET"}, nullptr, nullptr},
      {"its listing", {"SET.volumes"}, nullptr, nullptr},
      {"its name in small letters", {"set"}, nullptr, nullptr},
      {"its name with a folder", {"sub/SET"}, nullptr, nullptr},
      {"namecont", {}, "SET\r\n", nullptr},
      {"namecont naming the listing", {}, "SET.volumes\n", nullptr},
      {"a typed name", {}, nullptr, "set\r"},
      {"a typed listing", {}, nullptr, "SET.volumes\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    ScopedTempDir folder;
    // Declared after the folder so that it is destroyed first: the working folder is changed back
    // before the temporary one goes away.
    WorkingFolder here(folder.path());
    write_set(folder);
    // A second copy of the set for the case that gives a folder with the name; the other cases
    // find the one in the working folder.
    write_set(folder, "sub/");
    if (c.namecont != nullptr) folder.write("namecont", c.namecont);
    // Keys are used in the order they are queued, so the answer to the prompt must come before the
    // query, and only in the cases that reach the prompt.
    if (c.typed != nullptr) type(c.typed);
    type("zeta\r");
    const int bar = type("q");
    type("Q\r");
    const int bells = screen_.bells();
    EXPECT_EQ(run(c.arguments), kExitSuccess);
    EXPECT_EQ(screen_.bells(), bells) << "no message box";
    const platform::Console& rows = screen_at(bar);
    EXPECT_EQ(cells_text(rows, 36, 5, static_cast<int>(kZetaRow.size())), kZetaRow)
        << "the last volume's word, on its line through the set";
    // The total on the list is 1: the word is found once through all three volumes.
    EXPECT_EQ(cells_text(rows, 53, 3, 19), "=   1 <R>estart    ");
    EXPECT_FALSE(textbase::text_base_open(program_base())) << "the volumes are closed at the end";
    // After the end the program's text is back to a single volume, although the hit came from the
    // third.
    EXPECT_EQ(program_text().volumes.size(), 1u);
  }
}

TEST_F(ControlTest, ABaseOfTheNameGivenWithItsExtensionOpensAsEver) {
  // The set and a plain base share the stem SET here; giving the extension .TXT must choose the
  // base.
  write_set(dir_);
  write_book("SET");
  type("Q\r");
  EXPECT_EQ(run({"SET.TXT"}), kExitSuccess);
  EXPECT_EQ(program_base().names.text_name, "SET.TXT");
}

TEST_F(ControlTest, AListingThatIsNotTheSetsOwnIsRefused) {
  const std::string good = "SET1 1\nSET2 4\nSET3 7\n";
  struct Case {
    const char* name;
    std::string listing;  // empty: made by `make` below
    int kind;             // 0 a file of `listing`; 1 a link to a good listing; 2 a folder; 3 a named pipe
  } cases[] = {
      {"a volume out of its place", "SET2 4\nSET1 1\nSET3 7\n", 0},
      {"a volume of another set", "SET1 1\nOTHER1 4\nSET3 7\n", 0},
      {"a volume outside the set's folder", "SET1 1\n../SET2 4\nSET3 7\n", 0},
      {"a volume by a path", "SET1 1\nsub/SET2 4\n", 0},
      {"a volume that is not there", good + "SET4 10\n", 0},
      {"no volume", "# nothing\n\n", 0},
      {"a symbolic link", good, 1},
      {"a folder", "", 2},
      {"a named pipe, which must not block", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    ScopedTempDir folder;
    WorkingFolder here(folder.path());
    write_set(folder);
    testing::write_book_in(folder, "RIGHT.TXT", "RIGHT.LST", "RIGHT.IDX");
    // The good listing has to go first, since neither a link, a folder nor a pipe can be created
    // under a name that is taken.
    std::filesystem::remove(folder.file("SET.volumes"));
    const std::string& listing = c.listing;
    switch (c.kind) {
      case 0: folder.write("SET.volumes", listing); break;
      case 1:
        // The link leads to a correct listing, so being a link is the only ground for refusing it.
        folder.write("real.volumes", listing);
        std::filesystem::create_symlink("real.volumes", folder.file("SET.volumes"));
        break;
      case 2: std::filesystem::create_directories(folder.file("SET.volumes")); break;
      // Opening a pipe for reading normally waits for a writer, and there is none here, so a
      // program that did so would hang the test.
      default: ASSERT_EQ(mkfifo(folder.file("SET.volumes").c_str(), 0600), 0);
    }
    // The blank closes the message box, and the name after it answers the prompt that follows.
    const int box = type(" ");
    type("right\r");
    type("Q\r");
    const int bells = screen_.bells();
    EXPECT_EQ(run({"SET"}), kExitSuccess);
    EXPECT_EQ(screen_.bells(), bells + 1) << "one box, with its bell";
    EXPECT_EQ(cells_text(screen_at(box), 14, 13, 17), "FILE(S) NOT FOUND");
    EXPECT_EQ(program_base().names.text_name, "RIGHT.TXT") << "the name typed next opened";
  }
}

TEST(ParseVolumeNames, TakesTheFirstFieldOfEachLineAndChecksIt) {
  struct Case {
    const char* name;
    std::string content;
    bool read;
    std::vector<std::string> volumes;
  } cases[] = {
      {"volumes and their source lines", "K1 1\nK2 40\n", true, {"dir/K1", "dir/K2"}},
      {"a set of texts' lines", "# c\nK1 1 1 GPL-3\nK2 1 1 a name with blanks\n", true, {"dir/K1", "dir/K2"}},
      {"CR LF, blank lines, leading blanks", "\r\n  K1 1\r\n\nK2 1\r\n", true, {"dir/K1", "dir/K2"}},
      {"the name alone", "K1\n", true, {"dir/K1"}},
      {"a last line without its line end", "K1 1\nK2 1", true, {"dir/K1", "dir/K2"}},
      {"a volume twice", "K1 1\nK1 1\n", false, {}},
      {"a zero-padded number", "K01 1\n", false, {}},
      {"another stem", "KJ1 1\n", false, {}},
      {"a tab after the name", "K1\t1\n", false, {}},
      {"nothing", "", false, {}},
  };
  std::string most;
  for (int k = 1; k <= textbase::kMostVolumes; ++k) most += "K" + std::to_string(k) + " 1\n";
  std::vector<std::string> volumes;
  EXPECT_TRUE(textbase::parse_volume_names(most, "", "K", volumes)) << "as many volumes as a set holds";
  EXPECT_EQ(volumes.size(), static_cast<std::size_t>(textbase::kMostVolumes));
  // K10000 is the next number in order only while kMostVolumes is 9999. With another limit this
  // line would be refused for its number and would no longer test the limit.
  EXPECT_FALSE(textbase::parse_volume_names(most + "K10000 1\n", "", "K", volumes)) << "one more";
  for (const Case& c : cases) {
    // The old entry shows that a successful call replaces the contents instead of adding to them.
    volumes = {"left over"};
    EXPECT_EQ(textbase::parse_volume_names(c.content, "dir/", "K", volumes), c.read) << c.name;
    // After a refusal nothing is asked of the contents of the vector.
    if (c.read) {
      EXPECT_EQ(volumes, c.volumes) << c.name;
    }
  }
}

}  // namespace
}  // namespace quaridex::control
