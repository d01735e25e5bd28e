#pragma once
// The names of the files a base or a set of volumes has, by the rule that the builds give
// them: the only names a journal, a listing or a build's clean-up may act on. Every name
// here is a bare file name in the base's own folder: no '/', so never "..", never absolute.
//
// A base NAME: NAME.TXT, NAME.LST, NAME.IDX, NAME.sources, NAME.journal, NAME.lock.
// A set STEM: the listing STEM.volumes, its journal STEM.volumes.journal, the volumes
//   STEM1, STEM2, ... (the number in decimal, without a leading zero), each a base.
// A temporary of a file F: F.tmp-XXXXXX, the X's six ASCII letters or digits (mkstemp's).
#include <string>
#include <string_view>

namespace quaridex::tools {

inline constexpr std::string_view kTemporaryMark = ".tmp-";
inline constexpr std::size_t kTemporarySuffixLength = 6;

// True for six ASCII letters or digits.
bool is_temporary_suffix(std::string_view suffix);

// The file that `entry` is a temporary of ("B.TXT" for "B.TXT.tmp-a1B2c3"), or empty.
std::string temporary_target(std::string_view entry);

// The label of volume `k` of the set `stem` (the set's file name, without its folder).
std::string volume_label(std::string_view stem, int k);

// The volume number `label` has in the set `stem`: 3 for KJV3 in KJV; 0 when it is no
// volume label of that set.
int volume_number(std::string_view stem, std::string_view label);

// The number of the volume whose base file (VOLUME.TXT, .LST, .IDX or .sources) `entry` is; 0 when
// it is none of the set's.
int volume_file_number(std::string_view stem, std::string_view entry);

// True when `entry` is a file of the set `stem` that its build writes: the listing, the
// texts' metadata or a volume's base file.
bool is_set_file(std::string_view stem, std::string_view entry);
// True when `entry` is the set's table of its texts' metadata, STEM.metadata.
bool is_set_metadata(std::string_view stem, std::string_view entry);

}  // namespace quaridex::tools
