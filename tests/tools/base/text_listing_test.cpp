// The listing of a set of texts: each volume's line names its text and the line of the text
// it starts at, and what a listing says of its texts is read back as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/base/volume_set.hpp"

namespace quaridex::tools {
namespace {

TEST(TextListing, TheTextsOfASetAreReadBackAsWritten) {
  // A text of two volumes between two of one, one of them with a blank, a backslash and a
  // line end in its name.
  std::vector<Volume> written = {
      {"S1", "d/S1", 1, "GPL-3", 1},
      {"S2", "d/S2", 1, "kjv.txt", 1},
      {"S3", "d/S3", 31000, "kjv.txt", 30871},
      {"S4", "d/S4", 1, "a b\\c\nd", 1},
  };
  const std::string text = volume_listing_text(written);
  EXPECT_EQ(text,
            "# volume, the line of its text's source and the line of its text it starts at, and its text\n"
            "S1 1 1 GPL-3\nS2 1 1 kjv.txt\nS3 31000 30871 kjv.txt\nS4 1 1 a b\\\\c\\nd\n");
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(parse_volume_listing(text, "d/S.volumes", "d/", target.volumes, error)) << error;
  ASSERT_EQ(target.volumes.size(), written.size());
  for (std::size_t v = 0; v < written.size(); ++v) {
    EXPECT_EQ(target.volumes[v].name, written[v].name);
    EXPECT_EQ(target.volumes[v].source_line, written[v].source_line);
    EXPECT_EQ(target.volumes[v].text, written[v].text);
    EXPECT_EQ(target.volumes[v].text_line, written[v].text_line);
  }
  ASSERT_TRUE(target.has_texts());
  const std::vector<TextSpan> texts = texts_of(target);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].name, "kjv.txt");
  EXPECT_EQ(texts[1].first, 1u);
  EXPECT_EQ(texts[1].end, 3u);

  // A listing of volumes alone reads as before: no texts.
  ASSERT_TRUE(parse_volume_listing("S1 1\nS2 400\n", "d/S.volumes", "d/", target.volumes, error)) << error;
  EXPECT_FALSE(target.has_texts());
  EXPECT_TRUE(texts_of(target).empty());
  EXPECT_EQ(volume_listing_text(target.volumes), "# volume and the line of the source it starts at\nS1 1\nS2 400\n");
}

TEST(TextListing, AListingThatDoesNotHoldItsTextsSoundlyIsRefused) {
  struct Case {
    const char* listing;
    const char* fault;
  };
  const Case cases[] = {
      {"S1 1 1 A\nS2 1\n", "line 2: a volume with a text's name in a set of volumes without, or the other way"},
      {"S1 1\nS2 1 1 A\n", "line 2: a volume with a text's name in a set of volumes without, or the other way"},
      {"S1 1 1\n", "line 1: not VOLUME SOURCE-LINE TEXT-LINE TEXT"},
      {"S1 1 0 A\n", "line 1: not VOLUME SOURCE-LINE TEXT-LINE TEXT"},
      {"S1 1 x A\n", "line 1: not VOLUME SOURCE-LINE TEXT-LINE TEXT"},
      {"S1 1 99999999999999999999 A\n", "line 1: not VOLUME SOURCE-LINE TEXT-LINE TEXT"},
      {"S1 0\n", "line 1: not VOLUME SOURCE-LINE"},
      {"S1 1 1 A\\x\n", "line 1: a text's name with a backslash that is not \\\\ or \\n"},
      {"S1 1 1 A\nS2 1 1 B\nS3 1 1 A\n", "line 3: the text 'A' again, after another text: not acted on"},
  };
  for (const Case& c : cases) {
    std::vector<Volume> volumes;
    std::string error;
    EXPECT_FALSE(parse_volume_listing(c.listing, "S.volumes", "", volumes, error)) << c.listing;
    EXPECT_EQ(error, std::string("quaridex-base: S.volumes: ") + c.fault) << c.listing;
  }
}

}  // namespace
}  // namespace quaridex::tools
