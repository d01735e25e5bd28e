/*
 * Gives a test a folder of its own: the constructor creates it under a unique name, write() and
 * file() work inside it, and the destructor deletes the whole tree.
 */
#include "support/temp_dir.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quaridex::testing {

ScopedTempDir::ScopedTempDir() {
  // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name only
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "quaridex-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

ScopedTempDir::~ScopedTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScopedTempDir::write(std::string_view name, std::string_view bytes) const {
  std::string path = file(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace quaridex::testing
