#pragma once
// A dispersion plot as a picture: an SVG 1.1 document, black on white, drawn 640 units wide
// so that at a paper's column width (about 8.5 cm) its 11-unit labels read as 11-point-ish
// type. Each query is a band, its name and its number of rows at the left; on the band's grey
// strip, which stands for the text's lines from the first to the last, a thin tick for every
// row at the place of its line (not gathered into cells: two rows 30 lines apart are two
// ticks). Under the bands an axis of line numbers with round labels; for a set of texts,
// each text's start marked across the bands and its name along the axis.
//
// The document's parts carry classes, so that a script (or a test) finds them: each band a
// <g class="band"> holding <text class="query">, <text class="rows">, the strip <rect
// class="extent"> and one <path class="ticks"> of a "M x y v h" piece a row, in the rows'
// order; the axis <g class="axis"> with a <text class="line-label"> a round number; the texts
// <g class="texts"> with a <text class="text-name"> a text. A row on line l of L lines stands
// at x = strip x + (l - 0.5) / L * strip width, the middle of the line's share of the strip.
#include <cstdint>
#include <string>
#include <vector>

namespace quaridex::tools {

struct SvgBand {
  std::string name;        // the query as typed, UTF-8
  std::vector<int> lines;  // each row's line through the whole text, 1 to the text's lines
};

struct SvgText {
  std::string name;    // UTF-8
  int first_line = 1;  // its first line through the set
};

struct SvgPlot {
  int lines = 1;  // the text's lines, 1 or more
  std::vector<SvgBand> bands;
  std::vector<SvgText> texts;  // a set's texts in order, or none
};

// The round numbers the axis labels: multiples of the step of 1, 2 or 5 times a power of
// ten that gives at most 7 of them up to `lines`, after line 1, which is always labelled.
std::vector<int> round_line_labels(int lines);

// The whole document, its last line ended.
std::string plot_svg(const SvgPlot& plot);

}  // namespace quaridex::tools
