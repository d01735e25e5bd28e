// Builds that a signal reaches in the middle of their work, and sources that are cut short or
// grow while a build reads them, run as real processes stopped at known points.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;
using namespace testing_process;

// Every file of a folder with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = testing::read_file(e.path().string());
  }
  return files;
}

Ending run_to_end(const std::vector<std::string>& arguments) {
  ToolProcess p = start_tool(arguments);
  return wait_for_end(p);
}

std::string check_output(const std::string& name) {
  const std::string out = name + ".check-output";
  const std::string line = kBinary + " check '" + name + "' >'" + out + "' 2>&1";
  EXPECT_NE(std::system(line.c_str()), -1);
  std::string text = testing::read_file(out);
  std::filesystem::remove(out);
  return text;
}

// A source whose second line is long and needs decoding: 600,000 "é " in UTF-8, wrapped
// into some 17,000 lines of the text file, so that a build is in the middle of its layout
// for a while after its first wrapped line.
std::string long_line_source() {
  std::string text = "a short first line\n";
  for (int i = 0; i < 600000; ++i) text += "\xC3\xA9 ";
  return text + "\nthe last line\n";
}

TEST(ChangingSources, ASignalInTheMiddleOfALongLineEndsTheBuildThereLeavingTheOldFilesWhole) {
  struct Case {
    const char* what;
    std::vector<std::string> options;  // before SOURCE NAME
    std::string name;                  // the base or set
    bool old_files;                    // a base or set built before, else a file in the way
    int signal_number;
  };
  const std::vector<Case> cases = {
      {"a base", {}, "B", true, SIGINT},
      {"a base, SIGTERM", {}, "B", true, SIGTERM},
      {"a set", {"--volumes"}, "S", true, SIGINT},
      {"a set, --jobs 4", {"--volumes", "--jobs", "4"}, "S", true, SIGTERM},
      // A build that went on to its first write would say that S1.TXT is in its way: the
      // signal ends it before, at the line it was laying out.
      {"a first set, one job", {"--volumes"}, "S", false, SIGINT},
      {"a first set, --jobs 3", {"--volumes", "--jobs", "3"}, "S", false, SIGTERM},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string name = dir.file(c.name);
    const std::string source = dir.write("new.txt", long_line_source());
    std::vector<std::string> arguments{"build"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (c.old_files) {
      const std::string old_source = dir.write("old.txt", "the old text\nof the old base\n");
      std::vector<std::string> first = arguments;
      first.insert(first.end(), {"-q", old_source, name});
      ASSERT_EQ(run_to_end(first).exit_status, 0) << c.what;
    } else {
      dir.write(c.name + "1.TXT", "someone else's file\n");
    }
    const std::map<std::string, std::string> before = snapshot(dir.path());
    arguments.insert(arguments.end(), {source, name});
    ToolProcess build = start_tool(arguments, "line-wrapped");
    ASSERT_TRUE(wait_until_stopped(build)) << c.what;
    ::kill(build.pid, c.signal_number);
    ::kill(build.pid, SIGCONT);
    const Ending e = wait_for_end(build);
    EXPECT_EQ(e.signal, c.signal_number) << c.what;
    EXPECT_EQ(e.err, "") << c.what;
    std::map<std::string, std::string> after = snapshot(dir.path());
    // A first build that a signal ends leaves its empty lock file, as before.
    if (!c.old_files) after.erase(c.name + ".lock");
    EXPECT_EQ(after, before) << c.what;
  }
}

// Plain builds whose source is truncated in place (as an editor that saves in place, or a
// log rotated by copytruncate, does) at varied moments: either while the build is stopped
// before it reads the mapped source, which must be refused, or racing with its reading, which
// may go either way. Never a death by a signal: the base is the new source's, sound, or the
// build says the source changed and the old base is left whole.
TEST(ChangingSources, ASourceTruncatedWhileABaseIsBuiltNeverEndsTheBuildByASignal) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  const std::string old_source = dir.write("old.txt", "the old text\nof the old base\n");
  ASSERT_EQ(run_to_end({"build", "-q", old_source, name}).exit_status, 0);
  const std::map<std::string, std::string> old_base = snapshot(dir.path());
  std::string text;
  for (int i = 0; text.size() < 1500000; ++i)
    text += "line " + std::to_string(i) + " caf\xC3\xA9 " + std::string(55, 'x') + "\n";
  const std::string source = dir.file("new.txt");
  testing::ScopedTempDir refs;
  dir.write("new.txt", text);
  ASSERT_EQ(run_to_end({"build", "-q", source, refs.file("NEW")}).exit_status, 0);
  const std::string new_text = testing::read_file(refs.file("NEW.TXT"));
  const std::string refused = "quaridex-base: " + source + ": changed while it was read: the base is left as it was\n";
  constexpr int kRuns = 60;
  for (int run = 0; run < kRuns; ++run) {
    const bool while_stopped = run % 2 == 0;
    // Cut to nothing, inside a page, or half way.
    const std::size_t cut_to = run % 3 == 0 ? 0 : run % 3 == 1 ? 100 : text.size() / 2;
    dir.write("new.txt", text);
    ToolProcess build = start_tool({"build", "-q", source, name}, "source-mapped");
    ASSERT_TRUE(wait_until_stopped(build)) << run;
    if (while_stopped) {
      ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(cut_to)), 0);
      ::kill(build.pid, SIGCONT);
    } else {
      ::kill(build.pid, SIGCONT);
      // A varied head start, counted in the child's own steps rather than in time: the
      // truncation waits for the process to have been scheduled a varied number of times.
      for (int spins = 0; spins < run * 2000; ++spins) ::sched_yield();
      ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(cut_to)), 0);
    }
    const Ending e = wait_for_end(build);
    ASSERT_EQ(e.signal, 0) << run << ": ended by a signal";
    if (e.exit_status == 0 && !while_stopped) {
      EXPECT_EQ(testing::read_file(name + ".TXT"), new_text) << run;
      const std::string report = check_output(name);
      EXPECT_NE(report.find(name + ": sound: "), std::string::npos) << run << ": " << report;
      // The next run starts from the old base again.
      ASSERT_EQ(run_to_end({"build", "-q", old_source, name}).exit_status, 0);
    } else {
      EXPECT_EQ(e.exit_status, 2) << run;
      EXPECT_EQ(e.err, refused) << run;
      std::map<std::string, std::string> now = snapshot(dir.path());
      now.erase("new.txt");
      std::map<std::string, std::string> expected = old_base;
      expected.erase("new.txt");
      EXPECT_EQ(now, expected) << run;
    }
  }
}

// A source that grows while a set is built from it, at its opening or in the middle of its
// second reading: the set is the source as it was when the build began, and the map of
// source places records that size.
TEST(ChangingSources, ASourceThatGrowsWhileASetIsBuiltIsBuiltAsItWasWhenTheBuildBegan) {
  std::string text;
  for (int i = 0; text.size() < 6000000; ++i) text += "line " + std::to_string(i) + " of a growing log\n";
  const std::string added = "a line added while the set was built\n";
  for (const std::string stop : {"source-opened", "volumes-volume-1"}) {
    ScopedTempDir dir;
    const std::string source = dir.write("log.txt", text);
    // The same set's name in a folder of its own, from the same file, as it was.
    std::filesystem::create_directory(dir.path() / "refs");
    const std::string reference = dir.file("refs/S");
    ASSERT_EQ(run_to_end({"build", "-q", "--volumes", source, reference}).exit_status, 0);
    const std::string name = dir.file("S");
    ToolProcess build = start_tool({"build", "-q", "--volumes", source, name}, stop);
    ASSERT_TRUE(wait_until_stopped(build)) << stop;
    std::string grown = text;
    for (int i = 0; i < 20000; ++i) grown += added;
    dir.write("log.txt", grown);
    ::kill(build.pid, SIGCONT);
    const Ending e = wait_for_end(build);
    EXPECT_EQ(e.exit_status, 0) << stop << ": " << e.err;
    EXPECT_EQ(e.err, "") << stop;
    const std::string listing = testing::read_file(name + ".volumes");
    ASSERT_FALSE(listing.empty()) << stop;
    for (int k = 1; std::filesystem::exists(reference + std::to_string(k) + ".TXT"); ++k) {
      EXPECT_EQ(testing::read_file(name + std::to_string(k) + ".TXT"),
                testing::read_file(reference + std::to_string(k) + ".TXT"))
          << stop << ", volume " << k;
      EXPECT_EQ(testing::read_file(name + std::to_string(k) + ".sources"),
                testing::read_file(reference + std::to_string(k) + ".sources"))
          << stop << ", volume " << k;
    }
    EXPECT_EQ(listing, testing::read_file(reference + ".volumes")) << stop;
  }
}

}  // namespace
}  // namespace quaridex::tools

namespace quaridex::tools {
namespace {

// A source or stop-word list that is a named pipe nothing has been written to yet: the build
// says it waits for what is written to it, then builds from what comes. A pipe already
// written to is read with nothing said.
TEST(NamedPipeSources, AWaitForWhatIsWrittenIsToldAndThePipeIsRead) {
  struct Case {
    std::string what;
    std::vector<std::string> options;
    bool pipe_is_stopwords;
  };
  const std::vector<Case> cases = {
      {"a source", {}, false},
      {"a set's source", {"--volumes"}, false},
      {"a stop-word list", {"--stopwords"}, true},
      {"a set's stop-word list", {"--volumes", "--stopwords"}, true},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string text = dir.write("text.txt", "alpha the beta\nthe gamma\n");
    std::vector<std::string> arguments{"build"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (c.pipe_is_stopwords) {
      arguments.push_back(pipe);
      arguments.push_back(text);
    } else {
      arguments.push_back(pipe);
    }
    arguments.push_back(dir.file("B"));
    ToolProcess p = start_tool(arguments);
    EXPECT_EQ(read_error_line(p), "quaridex-base: " + pipe + ": a named pipe: waiting for what is written to it")
        << c.what;
    // The build waits in its open for a writer: this open meets it.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0) << c.what;
    const std::string written = c.pipe_is_stopwords ? "the\n" : "alpha the beta\nthe gamma\n";
    ASSERT_EQ(::write(writer, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    ::close(writer);
    const Ending end = wait_for_end(p);
    EXPECT_EQ(end.exit_status, 0) << c.what << end.err;
    const Ending found = run_to_end({"find", dir.file("B"), c.pipe_is_stopwords ? "gamma" : "beta", "--count"});
    EXPECT_EQ(found.exit_status, 0) << c.what << found.err;
  }
}

}  // namespace
}  // namespace quaridex::tools
