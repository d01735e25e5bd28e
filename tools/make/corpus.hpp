#pragma once
// The texts of a corpus that `quaridex-base build SOURCE... NAME` makes a set of texts of
// (tools/base/volume_set.hpp): each SOURCE a file, taken as it is, or a folder, whose
// regular files below it are taken in the byte order of their paths below it.
//
// In a folder, a file or folder whose name begins with '.' is hidden and passed over, and
// so is a file that is not text: one whose first kTextTestBytes hold a NUL byte, unless it
// begins with a UTF-16 byte-order mark or --encoding names an encoding of 16 or 32 bits,
// whose text holds NUL bytes. (Encodings are decided by what a source's bytes can be read
// as, and every byte can be read as Windows-1252: a NUL byte is what tells the bytes of an
// image or an archive from a text's.) A symbolic link to a regular file is taken as that
// file under the link's name; a link to anything else, a folder above all, is passed over,
// so that no walk loops or leaves the folder given. Anything else that is not a regular
// file (a pipe, a device) is passed over too. Each passing over is noted, naming the path.
//
// A text is named by its file name; where the names of two or more texts are the same, each
// of those is named by its path below the folder it was found in (or, given as a SOURCE, by
// the path as given), and where that is still the same, by its path as given or met.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

// How much of a file found in a folder is looked at for a NUL byte.
inline constexpr std::size_t kTextTestBytes = 64u << 10;

struct CorpusText {
  std::string name;  // the text's name, as the set's listing keeps it
  std::string path;  // the file to read: a SOURCE as given, or the folder's path and the path below it
};

// The texts of `sources` in order, a folder's files in its place; `notes` gets a line for
// each file or folder passed over ("quaridex-base: books/cover.jpg: not text (a NUL byte at
// byte offset 1,022): passed over"). False with `error` (the whole message) for a SOURCE
// that cannot be opened or read, a folder that holds no text, or a text given twice.
// `set_name` is the set to be built (NAME).
bool gather_corpus(const std::vector<std::string>& sources, const std::string& set_name, std::string_view encoding,
                   std::vector<CorpusText>& texts, std::vector<std::string>& notes, std::string& error);

// Whether `path` names a folder (following a symbolic link): what makes a lone SOURCE a set
// of texts.
bool is_folder(const std::string& path);

}  // namespace quaridex::tools
