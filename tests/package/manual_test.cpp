// The bundled manual, the one the help screen sends the user to: its base answers the help
// screen's own examples, and its table of keys names every key of every screen.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "screen/messages.hpp"
#include "support/fixture.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::testing {
namespace {

const std::string kTool = QUARIDEX_BINARY_DIR "/quaridex-base";
const std::string kManualBase = QUARIDEX_BINARY_DIR "/samples/MANUAL";
const std::string kManual = QUARIDEX_SOURCE_DIR "/samples/manual.txt";

class Manual : public QuaridexTest {};

// The example queries as the help screen shows them, "<Life & family>" and the like.
std::vector<std::string> help_examples(const platform::Console& screen) {
  std::vector<std::string> examples;
  const std::regex example("<([^>]+)>");
  for (int row = 1; row <= platform::kRows; ++row) {
    std::string text;
    for (int column = 1; column <= platform::kColumns; ++column)
      text += static_cast<char>(screen.cell(column, row).character);
    if (text.find("For example") == std::string::npos) continue;
    for (std::sregex_iterator i(text.begin(), text.end(), example), end; i != end; ++i) examples.push_back((*i)[1]);
  }
  return examples;
}

TEST_F(Manual, ItsBaseAnswersEveryExampleOfTheHelpScreen) {
  keys_.add_text(" ");
  screen::show_help();
  const std::vector<std::string> examples = help_examples(console_);
  ASSERT_EQ(examples.size(), 4u) << "the help screen's examples were not found";

  ScopedTempDir dir;
  for (const std::string& query : examples) {
    // The query, and each of its words alone.
    std::vector<std::string> asked{query};
    const std::string words = std::regex_replace(query, std::regex("[^A-Za-z]+"), " ");
    std::istringstream in(words);
    for (std::string word; in >> word;) asked.push_back(word);
    for (const std::string& q : asked) {
      const CommandRun find =
          run_command(dir, shell_quoted(kTool) + " find " + shell_quoted(kManualBase) + " " + shell_quoted(q));
      EXPECT_EQ(find.status, 0) << "<" << q << "> finds nothing in the manual: " << find.out << find.err;
      EXPECT_FALSE(find.out.empty()) << q;
    }
  }
}

// The screens of the manual's key section, each with the lines that follow its heading.
std::map<std::string, std::string> key_section(const std::string& manual) {
  const std::size_t start = manual.find("ALL THE KEYS, SCREEN BY SCREEN");
  const std::size_t end = manual.find("\n\n\n", start);
  std::map<std::string, std::string> screens;
  if (start == std::string::npos) return screens;
  std::istringstream in(manual.substr(start, end - start));
  std::string heading;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      heading = line.substr(0, line.size() - 1);
    } else if (!heading.empty()) {
      screens[heading] += line + "\n";
    }
  }
  return screens;
}

TEST_F(Manual, NamesEveryKeyOfEveryScreen) {
  const std::map<std::string, std::string> screens = key_section(read_file(kManual));
  struct Screen {
    const char* heading;
    std::vector<std::string> keys;
  };
  // Ctrl-Z ends what is typed in the field: the line ends as with Enter.
  const Screen expected[] = {
      {"Start screen", {"Enter", "Q", "QUIT", "H", "Ctrl-Z"}},
      {"Field editor (start screen and query window)",
       {"Backspace", "Left", "Right", "Ins", "Del", "Enter", "Esc", "Ctrl-Z"}},
      {"Query window", {"Enter", "H", "Q", "QUIT", "Ctrl-Z"}},
      {"Help screen", {"any key"}},
      {"Result list", {"Up", "Down", "M", "R", "Q", "Enter"}},
      {"Action prompt", {"E", "S", "V"}},
      {"Viewer", {"Up", "Down", "Enter", "R"}},
      {"Message box", {"any key"}},
  };
  EXPECT_EQ(screens.size(), std::size(expected));
  for (const Screen& s : expected) {
    const auto found = screens.find(s.heading);
    ASSERT_NE(found, screens.end()) << "no screen " << s.heading;
    for (const std::string& key : s.keys) {
      EXPECT_TRUE(std::regex_search(found->second, std::regex("(^|[ ,])" + key + "($|[ ,\n])")))
          << s.heading << " lacks " << key << ":\n"
          << found->second;
    }
  }
}

}  // namespace
}  // namespace quaridex::testing
