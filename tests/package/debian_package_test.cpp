// The Debian package as a user gets it: made by cpack from this build, unpacked into a
// scratch root with dpkg -x, and its programs run there on the manual base it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBinaryDir = QUARIDEX_BINARY_DIR;
const std::string kSourceDir = QUARIDEX_SOURCE_DIR;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files (not folders) under `root`, as absolute paths of the installed system.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.insert("/" + fs::relative(e.path(), root).string());
  }
  return files;
}

// Made once for every case of the suite: the package, and the scratch root it is unpacked in.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScopedTempDir;
    const CommandRun arch = run_command(*scratch_, "dpkg --print-architecture");
    architecture_ = trimmed(arch.out);
    pack_ = new CommandRun(run_command(*scratch_, "cpack -G DEB --config " +
                                                      shell_quoted(kBinaryDir + "/CPackConfig.cmake") + " -B " +
                                                      shell_quoted(scratch_->file("out"))));
    deb_ = scratch_->file("out/quaridex_" QUARIDEX_VERSION "_" + architecture_ + ".deb");
    unpack_ = new CommandRun(
        run_command(*scratch_, "dpkg -x " + shell_quoted(deb_) + " " + shell_quoted(scratch_->file("root"))));
  }
  static void TearDownTestSuite() {
    delete unpack_;
    delete pack_;
    delete scratch_;
  }
  void SetUp() override {
    ASSERT_FALSE(architecture_.empty()) << "dpkg --print-architecture gave nothing";
    ASSERT_EQ(pack_->status, 0) << pack_->out << pack_->err;
    ASSERT_TRUE(fs::exists(deb_)) << "no " << deb_ << "\n" << pack_->out;
    ASSERT_EQ(unpack_->status, 0) << unpack_->err;
  }
  static std::string root(const std::string& path = "") { return scratch_->file("root") + path; }
  static std::string field(const std::string& name) {
    return trimmed(run_command(*scratch_, "dpkg-deb -f " + shell_quoted(deb_) + " " + name).out);
  }

  void IsTheOnlyFileMadeAndNamedByPackageVersionAndArchitecture();
  void HoldsTheProgramsTheirPagesAndTheManualOnly();
  void ProgramsRunFromTheScratchRootOnTheInstalledManual();
  void DependsOnThePackageOfEveryLibraryTheProgramsLoad();
  void DescribesItselfInOneSummaryAndAParagraph();
  void FilesNamedInTheManualPageAreInstalled();
  void ItsChangelogIsSignedByItsMaintainer();
  void LintianFindsNoErrorOrWarning();
  void ProgramsAreHardened();

  static ScopedTempDir* scratch_;
  static CommandRun* pack_;
  static CommandRun* unpack_;
  static std::string architecture_;
  static std::string deb_;
};
ScopedTempDir* DebianPackage::scratch_ = nullptr;
CommandRun* DebianPackage::pack_ = nullptr;
CommandRun* DebianPackage::unpack_ = nullptr;
std::string DebianPackage::architecture_;
std::string DebianPackage::deb_;

void DebianPackage::IsTheOnlyFileMadeAndNamedByPackageVersionAndArchitecture() {
  std::vector<std::string> debs;
  for (const fs::directory_entry& e : fs::directory_iterator(scratch_->file("out"))) {
    if (e.path().extension() == ".deb") debs.push_back(e.path().filename().string());
  }
  EXPECT_EQ(debs, std::vector<std::string>{"quaridex_" QUARIDEX_VERSION "_" + architecture_ + ".deb"});
  EXPECT_EQ(field("Package"), "quaridex");
  EXPECT_EQ(field("Version"), QUARIDEX_VERSION);
  EXPECT_EQ(field("Architecture"), architecture_);
}

void DebianPackage::HoldsTheProgramsTheirPagesAndTheManualOnly() {
  const std::set<std::string> expected{
      "/usr/bin/quaridex",
      "/usr/bin/quaridex-base",
      "/usr/share/man/man1/quaridex.1.gz",
      "/usr/share/man/man1/quaridex-base.1.gz",
      "/usr/share/doc/quaridex/copyright",
      "/usr/share/doc/quaridex/changelog.gz",
      "/usr/share/doc/quaridex/manual.txt",
      "/usr/share/lintian/overrides/quaridex",
      "/usr/share/quaridex/MANUAL.TXT",
      "/usr/share/quaridex/MANUAL.LST",
      "/usr/share/quaridex/MANUAL.IDX",
      "/usr/share/bash-completion/completions/quaridex-base",
  };
  EXPECT_EQ(files_under(root()), expected);

  // What is installed is what the build made, byte for byte.
  const std::pair<std::string, std::string> same[] = {
      {"/usr/share/doc/quaridex/manual.txt", kSourceDir + "/samples/manual.txt"},
      {"/usr/share/quaridex/MANUAL.TXT", kBinaryDir + "/samples/MANUAL.TXT"},
      {"/usr/share/quaridex/MANUAL.LST", kBinaryDir + "/samples/MANUAL.LST"},
      {"/usr/share/quaridex/MANUAL.IDX", kBinaryDir + "/samples/MANUAL.IDX"},
      {"/usr/share/bash-completion/completions/quaridex-base", kSourceDir + "/tools/completion/quaridex-base.bash"},
      {"/usr/share/doc/quaridex/copyright", kSourceDir + "/docs/copyright"},
      {"/usr/share/lintian/overrides/quaridex", kSourceDir + "/docs/lintian-overrides"},
  };
  for (const auto& [installed, made] : same) {
    const std::string bytes = read_file(root(installed));
    EXPECT_FALSE(bytes.empty()) << installed;
    EXPECT_EQ(bytes, read_file(made)) << installed;
  }
  for (const std::string page : {"quaridex.1", "quaridex-base.1"}) {
    const CommandRun unzipped =
        run_command(*scratch_, "gzip -dc " + shell_quoted(root("/usr/share/man/man1/" + page + ".gz")));
    EXPECT_EQ(unzipped.status, 0) << page << unzipped.err;
    EXPECT_EQ(unzipped.out, read_file(kSourceDir + "/docs/man/" + page)) << page;
  }
}

void DebianPackage::ProgramsRunFromTheScratchRootOnTheInstalledManual() {
  const CommandRun version = run_command(*scratch_, shell_quoted(root("/usr/bin/quaridex")) + " --version");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "quaridex " QUARIDEX_VERSION "\n");

  const CommandRun check = run_command(*scratch_, shell_quoted(root("/usr/bin/quaridex-base")) + " check " +
                                                      shell_quoted(root("/usr/share/quaridex/MANUAL")));
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("sound"), std::string::npos) << check.out;

  const CommandRun find = run_command(*scratch_, shell_quoted(root("/usr/bin/quaridex-base")) + " find " +
                                                     shell_quoted(root("/usr/share/quaridex/MANUAL")) + " manual");
  EXPECT_EQ(find.status, 0) << find.err;
  EXPECT_FALSE(find.out.empty());
}

// Every library the programs load is provided by a package the control file depends on, as
// dpkg-shlibdeps works it out; a library linked in statically needs no dependency.
void DebianPackage::DependsOnThePackageOfEveryLibraryTheProgramsLoad() {
  const std::string depends = field("Depends");
  ASSERT_FALSE(depends.empty());
  // "libc6 (>= 2.34), libasan8, a | b": every package named, versions and alternatives aside.
  std::set<std::string> depended;
  const std::regex name("(^|[,|] *)([a-z0-9][a-z0-9.+-]*)");
  for (std::sregex_iterator i(depends.begin(), depends.end(), name), end; i != end; ++i) depended.insert((*i)[2]);
  for (const std::string program : {"quaridex", "quaridex-base"}) {
    const CommandRun needed = run_command(*scratch_, "readelf -d " + shell_quoted(root("/usr/bin/" + program)));
    ASSERT_EQ(needed.status, 0) << needed.err;
    std::smatch m;
    int libraries = 0;
    for (const std::string& line : lines_of(needed.out)) {
      if (!std::regex_search(line, m, std::regex("\\(NEEDED\\).*\\[(.+)\\]"))) continue;
      ++libraries;
      const std::string library = m[1];
      // Every package that holds a file of that name ("libc6:amd64: /lib/.../libc.so.6",
      // "libc6-i386: /lib32/libc.so.6"); one of them must be depended on.
      const CommandRun owners = run_command(*scratch_, "dpkg -S " + shell_quoted("*/" + library));
      ASSERT_EQ(owners.status, 0) << library << ": " << owners.err;
      bool provided = false;
      for (const std::string& owner : lines_of(owners.out)) {
        std::stringstream packages(owner.substr(0, owner.find(": /")));
        for (std::string package; std::getline(packages >> std::ws, package, ',');) {
          provided = provided || depended.count(package.substr(0, package.find(':'))) > 0;
        }
      }
      EXPECT_TRUE(provided) << program << " loads " << library << ", held by\n"
                            << owners.out << "none of them in Depends: " << depends;
    }
    // A fully static program (quaridex-base, where the toolchain links it so) has no
    // dynamic section and loads nothing; any other program loads at least the C library.
    if (needed.out.find("no dynamic section") == std::string::npos) {
      EXPECT_GT(libraries, 0) << program << " loads no library at all";
    }
  }
}

void DebianPackage::DescribesItselfInOneSummaryAndAParagraph() {
  const std::vector<std::string> description = lines_of(field("Description"));
  ASSERT_GE(description.size(), 3u);
  EXPECT_EQ(description[0], "full-screen word retrieval in prepared text bases");
  for (std::size_t i = 1; i < description.size(); ++i) {
    EXPECT_EQ(description[i].substr(0, 1), " ") << "line " << i << ": " << description[i];
    EXPECT_LE(description[i].size(), 80u) << "line " << i << ": " << description[i];
  }
}

// The manual page tells where the manual and its base are; both are there after installing.
void DebianPackage::FilesNamedInTheManualPageAreInstalled() {
  const std::string page = read_file(kSourceDir + "/docs/man/quaridex.1");
  const std::string files = page.substr(page.find(".SH FILES"));
  std::smatch m;
  std::vector<std::string> named;
  for (const std::string& line : lines_of(files.substr(0, files.find(".SH", 1)))) {
    if (std::regex_match(line, m, std::regex("\\.[BI]R? (/usr/[^ ]+)"))) named.push_back(m[1]);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"/usr/share/doc/quaridex/manual.txt", "/usr/share/quaridex/MANUAL.TXT"}));
  for (const std::string& path : named) EXPECT_TRUE(fs::is_regular_file(root(path))) << path;
}

// A native package's changelog, in Debian's form, signed as the package names its maintainer.
void DebianPackage::ItsChangelogIsSignedByItsMaintainer() {
  const CommandRun changelog =
      run_command(*scratch_, "gzip -dc " + shell_quoted(root("/usr/share/doc/quaridex/changelog.gz")));
  ASSERT_EQ(changelog.status, 0) << changelog.err;
  EXPECT_EQ(changelog.out.rfind("quaridex (" QUARIDEX_VERSION ") unstable; urgency=medium\n", 0), 0u) << changelog.out;
  const std::string maintainer = field("Maintainer");
  EXPECT_FALSE(maintainer.empty());
  EXPECT_NE(changelog.out.find("\n -- " + maintainer + "  "), std::string::npos) << changelog.out;
}

// What the hardened build gives: the release build, not the sanitizer's or a Debug one.
#ifdef QUARIDEX_HARDENED_BUILD
constexpr bool kHardened = true;
#else
constexpr bool kHardened = false;
#endif

// No error or warning, pedantic included; what the package does on purpose is overridden with
// its reason in the package's own overrides.
void DebianPackage::LintianFindsNoErrorOrWarning() {
  if (!kHardened) return;
  const CommandRun lintian = run_command(*scratch_, "lintian --pedantic " + shell_quoted(deb_));
  for (const std::string& line : lines_of(lintian.out)) {
    EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
  }
  EXPECT_NE(lintian.status, 127) << "lintian is not installed: " << lintian.err;
}

// The dynamic program: position independent, stack protected, fortified, relocations read
// only and bound at start (hardening-check). The static one has no dynamic symbols for
// hardening-check to read: its symbols in the build show the stack protector and the
// fortified calls.
void DebianPackage::ProgramsAreHardened() {
  if (!kHardened) return;
  const CommandRun check = run_command(*scratch_, "hardening-check " + shell_quoted(root("/usr/bin/quaridex")));
  for (const char* feature :
       {" Position Independent Executable: yes", " Stack protected: yes", " Fortify Source functions: yes",
        " Read-only relocations: yes", " Immediate binding: yes"}) {
    EXPECT_NE(check.out.find(feature), std::string::npos) << feature << "\n" << check.out << check.err;
  }
  const CommandRun kind = run_command(*scratch_, "file -b " + shell_quoted(root("/usr/bin/quaridex-base")));
  EXPECT_NE(kind.out.find("statically linked"), std::string::npos) << kind.out;
  const CommandRun symbols = run_command(*scratch_, "nm " + shell_quoted(kBinaryDir + "/quaridex-base"));
  for (const char* symbol : {" T __stack_chk_fail\n", " T __snprintf_chk\n"}) {
    EXPECT_NE(symbols.out.find(symbol), std::string::npos) << symbol;
  }
}

// One case, so that the package is made once: each part names itself when it fails.
TEST_F(DebianPackage, InstallsAWorkingProgramWithItsManual) {
  {
    SCOPED_TRACE("IsTheOnlyFileMadeAndNamedByPackageVersionAndArchitecture");
    IsTheOnlyFileMadeAndNamedByPackageVersionAndArchitecture();
  }
  {
    SCOPED_TRACE("HoldsTheProgramsTheirPagesAndTheManualOnly");
    HoldsTheProgramsTheirPagesAndTheManualOnly();
  }
  {
    SCOPED_TRACE("ProgramsRunFromTheScratchRootOnTheInstalledManual");
    ProgramsRunFromTheScratchRootOnTheInstalledManual();
  }
  {
    SCOPED_TRACE("DependsOnThePackageOfEveryLibraryTheProgramsLoad");
    DependsOnThePackageOfEveryLibraryTheProgramsLoad();
  }
  {
    SCOPED_TRACE("DescribesItselfInOneSummaryAndAParagraph");
    DescribesItselfInOneSummaryAndAParagraph();
  }
  {
    SCOPED_TRACE("FilesNamedInTheManualPageAreInstalled");
    FilesNamedInTheManualPageAreInstalled();
  }
  {
    SCOPED_TRACE("ItsChangelogIsSignedByItsMaintainer");
    ItsChangelogIsSignedByItsMaintainer();
  }
  {
    SCOPED_TRACE("LintianFindsNoErrorOrWarning");
    LintianFindsNoErrorOrWarning();
  }
  {
    SCOPED_TRACE("ProgramsAreHardened");
    ProgramsAreHardened();
  }
}

}  // namespace
}  // namespace quaridex::testing
