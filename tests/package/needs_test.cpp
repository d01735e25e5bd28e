// The one list of Debian packages (setup/debian-packages), the README that names them and
// the step that installs them (setup/needs.sh), which make run, make test and CI all take.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::testing {
namespace {

namespace fs = std::filesystem;

const std::string kSourceDir = QUARIDEX_SOURCE_DIR;
const std::string kNeeds = kSourceDir + "/setup/needs.sh";

// The packages of each part of a list: "build: a b c" lines.
std::map<std::string, std::set<std::string>> parts_of(const std::string& list) {
  std::map<std::string, std::set<std::string>> parts;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) {
    const std::size_t colon = line.find(':');
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;) parts[line.substr(0, colon)].insert(w);
  }
  return parts;
}

// The `names` of the README's line that begins with `start`, up to the next list item.
std::set<std::string> readme_names(const std::string& readme, const std::string& start) {
  const std::size_t from = readme.find("\n- " + start);
  const std::size_t to = readme.find("\n- ", from + 1);
  const std::string item = readme.substr(from, std::min(to, readme.find("\n\n", from + 1)) - from);
  std::set<std::string> names;
  const std::regex quoted("`([^`]+)`");
  for (auto m = std::sregex_iterator(item.begin(), item.end(), quoted); m != std::sregex_iterator(); ++m) {
    names.insert((*m)[1]);
  }
  return names;
}

TEST(Needs, TheReadmeNamesEveryPackageOfTheListInItsPart) {
  const auto parts = parts_of(read_file(kSourceDir + "/setup/debian-packages"));
  ASSERT_EQ(parts.size(), 2u);
  const std::string readme = read_file(kSourceDir + "/README.md");
  EXPECT_EQ(readme_names(readme, "building and running:"), parts.at("build"));
  EXPECT_EQ(readme_names(readme, "the tests, benchmarks and checks:"), parts.at("test"));
  // CI keeps no list of its own: it runs the README's command.
  EXPECT_EQ(read_file(kSourceDir + "/.ci/run").find("apt-get"), std::string::npos);
}

TEST(Needs, WithEverythingInstalledItSaysNothing) {
  ScopedTempDir dir;
  for (const std::string part : {"build", "test"}) {
    const CommandRun r = run_command(dir, "sh " + shell_quoted(kNeeds) + " " + part);
    EXPECT_EQ(r.status, 0) << part << ": " << r.err;
    EXPECT_EQ(r.out + r.err, "") << part;
  }
  EXPECT_EQ(run_command(dir, "sh " + shell_quoted(kNeeds) + " everything").status, 2);
}

// A user who is not root, on a system without sudo: the line to run as root, and status 2.
TEST(Needs, WithoutRootOrSudoItSaysWhatToRun) {
  ScopedTempDir dir;
  dir.write("list", "build: make quaridex-no-such-package\ntest: make\n");
  // The commands the step uses, and no sudo among them.
  fs::create_directory(dir.path() / "bin");
  for (const char* tool : {"dirname", "sed", "dpkg-query", "awk", "grep", "id", "printf"}) {
    const CommandRun where = run_command(dir, std::string("command -v ") + tool);
    std::string path = where.out.substr(0, where.out.find('\n'));
    if (path.empty() || path[0] != '/') continue;  // a shell builtin
    fs::create_symlink(path, dir.path() / "bin" / tool);
  }
  // A copy of the step, which the other user can read wherever the checkout is.
  fs::copy_file(kNeeds, dir.path() / "needs.sh");
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(dir.file("needs.sh").c_str(), 0755);
  ::chmod(dir.file("list").c_str(), 0644);
  const std::string as_user = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const CommandRun r =
      run_command(dir, as_user + "env PATH=" + shell_quoted(dir.file("bin")) + " /bin/sh " +
                           shell_quoted(dir.file("needs.sh")) + " build " + shell_quoted(dir.file("list")));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "quaridex needs these Debian packages: quaridex-no-such-package\ninstall them as root with:\n"
            "  apt-get install quaridex-no-such-package\n");
}

}  // namespace
}  // namespace quaridex::testing
