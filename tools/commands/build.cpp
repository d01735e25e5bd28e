/*
 * Turns the arguments of a build into one BuildRequest and hands it to the builder that fits:
 * build_base for a lone base, build_volume_set for one source cut into volumes, build_text_set for
 * a corpus. The number and kind of the sources settle `texts` and `volumes` first, and these two
 * flags steer the later checks and the final choice. A refused command line returns kExitTrouble
 * before a builder is called.
 */
#include "tools/commands/build.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "textbase/base_guard.hpp"
#include "tools/base/files.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/make/corpus.hpp"
#include "tools/make/volumes.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// True for whatever stat reaches, a file or a folder alike; a path on which stat fails counts as
// absent.
bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

int run_build_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  (void)out;
  const Subcommand& command = subcommand_named("build");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  const std::vector<std::string>& positional = given.positional;
  // The last argument is NAME, so `a.txt b.txt OUT` gives two sources. The empty case is split off
  // because end() - 1 is not valid on an empty vector.
  const std::vector<std::string> sources = positional.empty()
                                               ? std::vector<std::string>()
                                               : std::vector<std::string>(positional.begin(), positional.end() - 1);
  // More than one source, or a folder, is a corpus: a set of texts, with --volumes or without.
  const bool texts = sources.size() > 1 || (sources.size() == 1 && sources[0] != "-" && is_folder(sources[0]));
  // A corpus always ends as a set, so it takes the same checks on --jobs and on names as --volumes
  // does.
  const bool volumes = given.has("--volumes") || texts;
  // A single argument leaves no source and is refused here, before positional[0] is taken as one.
  // A set's files are named by adding to NAME, so it needs a last part to add to.
  if (positional.size() < 2 || (volumes && (positional.back().empty() || positional.back().back() == '/'))) {
    usage_error(command, "needs SOURCE and NAME", err);
    return kExitTrouble;
  }
  if (sources.size() > 1 && std::find(sources.begin(), sources.end(), "-") != sources.end()) {
    err << kToolName << ": build: standard input is a source only on its own\n";
    return kExitTrouble;
  }
  BuildRequest request;
  request.source = positional[0];
  request.name = positional.back();
  if (const std::string* list = given.value("--stopwords")) request.stopwords = *list;
  // Letters outside A-Z are written as A-Z letters unless they are to be kept.
  if (given.has("--fold") && given.has("--keep-letters")) {
    usage_error(command, "--fold and --keep-letters do not go together", err);
    return kExitTrouble;
  }
  request.fold = !given.has("--keep-letters");
  if (const std::string* encoding = given.value("--encoding")) request.encoding = *encoding;
  request.quiet = given.has("--quiet");
  // A plain build lays out its one base on one thread: a number of jobs would be taken and
  // change nothing.
  if (given.has("--jobs") && !volumes) {
    usage_error(command, "--jobs goes with --volumes", err);
    return kExitTrouble;
  }
  // The default goes in first; read_jobs replaces it when --jobs is given.
  request.jobs = default_jobs();
  if (const std::string* jobs = given.value("--jobs"); jobs != nullptr && !read_jobs(*jobs, request.jobs)) {
    usage_error(command, needs_message(option_named(command, "--jobs")), err);
    return kExitTrouble;
  }
  if (request.stopwords == "-" && request.source == "-") {
    err << kToolName << ": build: standard input cannot be both the source and the stop-word list\n";
    return kExitTrouble;
  }
  // A set and a base do not take each other's names.
  const std::string& name = request.name;
  // This test and the next mirror each other: a lone base is refused where a listing stands, a set
  // where a base's text file stands.
  if (!volumes && exists(name + std::string(kVolumeListingExtension))) {
    err << tool_message(name, "",
                        "is a set of volumes (" + tb::last_part(name) + std::string(kVolumeListingExtension) +
                            "): build --volumes replaces it")
        << '\n';
    return kExitTrouble;
  }
  if (volumes && exists(names_of_base(name).text_name)) {
    err << tool_message(name, "",
                        "is a base (" + tb::last_part(names_of_base(name).text_name) +
                            "): a set of volumes cannot take its name")
        << '\n';
    return kExitTrouble;
  }
  if (const std::string* metadata = given.value("--metadata")) {
    if (!texts) {
      usage_error(command, "--metadata goes with a set of texts (several sources or a folder)", err);
      return kExitTrouble;
    }
    request.metadata = *metadata;
  }
  if (texts) {
    std::vector<CorpusText> corpus;
    std::vector<std::string> notes;
    std::string error;
    const bool gathered = gather_corpus(sources, request.name, request.encoding, corpus, notes, error);
    // The notes are printed even when gathering failed, ahead of the error that ended it.
    for (const std::string& note : notes) err << note << '\n';
    if (!gathered) {
      err << error << '\n';
      return kExitTrouble;
    }
    return build_text_set(request, corpus, err);
  }
  return volumes ? build_volume_set(request, err) : build_base(request, err);
}

}  // namespace quaridex::tools
