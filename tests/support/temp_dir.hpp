#pragma once
// A temporary folder that is removed with everything in it when the case ends, also when
// an assertion fails.
#include <filesystem>
#include <string>
#include <string_view>

namespace quaridex::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder, as a string.
  std::string file(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` to `name` inside the folder, exactly; returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace quaridex::testing
