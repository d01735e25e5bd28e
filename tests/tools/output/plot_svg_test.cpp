/*
 * Checks the strip plot at two levels: the line numbers chosen as labels are compared directly,
 * while whole pictures are written as SVG, parsed back through python3 and judged by the names and
 * positions found there. Tests that parse are skipped where python3 is absent, so only the label
 * test runs everywhere. Positions are measured against the strip read from the same picture, which
 * leaves its margins free to change.
 */
#include "tools/output/plot_svg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/svg_read_back.hpp"

namespace quaridex::tools {
namespace {

TEST(PlotSvg, RoundLabelsEveryStepOfOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    int lines;
    std::vector<int> labels;
  };
  const Case cases[] = {
      {1, {1}},
      {5, {1, 2, 3, 4, 5}},
      {7, {1, 2, 3, 4, 5, 6, 7}},
      {8, {1, 2, 4, 6, 8}},
      {100, {1, 20, 40, 60, 80, 100}},
      {101, {1, 20, 40, 60, 80, 100}},
      {12870, {1, 2000, 4000, 6000, 8000, 10000, 12000}},
      {31102, {1, 5000, 10000, 15000, 20000, 25000, 30000}},
      {35001, {1, 10000, 20000, 30000}},
  };
  for (const Case& c : cases) EXPECT_EQ(round_line_labels(c.lines), c.labels) << c.lines << " lines";
}

TEST(PlotSvg, NamesReadBackAsTypedAndEveryTickAtItsLine) {
  if (!testing::have_python3()) GTEST_SKIP() << "no python3 to parse XML with";
  SvgPlot plot;
  plot.lines = 50;
  // Marks XML keeps for itself, and a control byte that XML 1.0 cannot carry at all.
  // A regular expression's backslash is its own; broken UTF-8 and an encoded C1 control are
  // not text.
  plot.bands = {{"A&B <\"c\"> 'd'", {1, 1, 25, 50}},
                {"\x1b[2J", {}},
                {"caf\xc3\xa9", {49}},
                {"/LO\\w+/", {2}},
                {"x\xff\xc3y\xc2\x85", {3}}};
  plot.texts = {{"one & two.txt", 1}, {"<three>.txt", 31}};
  const testing::ReadSvg read = testing::read_svg(plot_svg(plot));
  ASSERT_TRUE(read.parsed) << read.error;
  EXPECT_EQ(read.width, 640);
  EXPECT_EQ(read.view_box, "0 0 640 " + std::to_string(static_cast<int>(read.height)));
  ASSERT_EQ(read.bands.size(), 5u);
  // Only bytes that are not text turn into a visible \x and two hex digits: the escape byte, the
  // stray \xFF and \xC3, and both bytes of the C1 control. The valid two-byte é and the typed
  // backslash stay as they were.
  const std::vector<std::string> names = {"A&B <\"c\"> 'd'", "\\x1B[2J", "caf\xc3\xa9", "/LO\\w+/",
                                          "x\\xFF\\xC3y\\xC2\\x85"};
  for (std::size_t b = 0; b < names.size(); ++b) {
    const testing::ReadBand& band = read.bands[b];
    EXPECT_EQ(band.query, names[b]);
    EXPECT_EQ(band.rows, std::to_string(plot.bands[b].lines.size())) << names[b];
    EXPECT_GT(band.x, 0);
    EXPECT_LE(band.x + band.width, 640);
    EXPECT_EQ(band.x, read.bands[0].x) << "every strip spans the same lines";
    EXPECT_EQ(band.width, read.bands[0].width);
    ASSERT_EQ(band.ticks.size(), plot.bands[b].lines.size()) << names[b];
    for (std::size_t r = 0; r < band.ticks.size(); ++r) {
      const double x = band.x + (plot.bands[b].lines[r] - 0.5) / plot.lines * band.width;
      EXPECT_NEAR(band.ticks[r], x, 0.02) << names[b] << " row " << r;
    }
  }
  const testing::ReadBand& strip = read.bands[0];
  ASSERT_EQ(read.line_labels.size(), round_line_labels(50).size());
  for (std::size_t l = 0; l < read.line_labels.size(); ++l) {
    const int line = round_line_labels(50)[l];
    EXPECT_EQ(read.line_labels[l].second, std::to_string(line));
    EXPECT_NEAR(read.line_labels[l].first, strip.x + (line - 0.5) / 50 * strip.width, 0.02) << line;
  }
  // Each name under the middle of its text: lines 1-30 and 31-50.
  ASSERT_EQ(read.text_names.size(), 2u);
  EXPECT_EQ(read.text_names[0].second, "one & two.txt");
  EXPECT_EQ(read.text_names[1].second, "<three>.txt");
  EXPECT_NEAR(read.text_names[0].first, strip.x + 15.0 / 50 * strip.width, 0.02);
  EXPECT_NEAR(read.text_names[1].first, strip.x + 40.0 / 50 * strip.width, 0.02);
}

TEST(PlotSvg, ManyTextsSlantTheirNamesAndNoneIsWrittenOverAnother) {
  if (!testing::have_python3()) GTEST_SKIP() << "no python3 to parse XML with";
  SvgPlot plot;
  plot.lines = 1000;
  plot.bands = {{"X", {500}}};
  // Each text gets 5 of the 1000 lines, at most 3.2 of the 640 units, well under the 12 required
  // between names below.
  for (int t = 0; t < 200; ++t) plot.texts.push_back({"text" + std::to_string(t) + ".txt", 1 + 5 * t});
  const std::string svg = plot_svg(plot);
  const testing::ReadSvg read = testing::read_svg(svg);
  ASSERT_TRUE(read.parsed) << read.error;
  // With fewer than two names the spacing loop would compare nothing and pass.
  ASSERT_GE(read.text_names.size(), 2u);
  EXPECT_LT(read.text_names.size(), plot.texts.size()) << "200 names cannot stand side by side in 640 units";
  EXPECT_NE(svg.find("rotate(-45"), std::string::npos);
  for (std::size_t t = 1; t < read.text_names.size(); ++t) {
    EXPECT_GE(read.text_names[t].first - read.text_names[t - 1].first, 12 - 0.01) << read.text_names[t].second;
  }
  // The slanted names fit in the picture: the longest one goes down about 0.7 of its length.
  EXPECT_GT(read.height, 80);
}

}  // namespace
}  // namespace quaridex::tools
