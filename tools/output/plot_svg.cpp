#include "tools/output/plot_svg.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tools/cli/escaped_text.hpp"

namespace quaridex::tools {

namespace {

constexpr double kWidth = 640;       // the viewBox's width, and so a picture's 640 pixels
constexpr double kMargin = 8;        // around everything
constexpr double kGap = 8;           // between a band's name, its rows and its strip
constexpr double kRightRoom = 14;    // after the strip: half of the last line label
constexpr double kLeastStrip = 320;  // a strip narrower than this would hide its ticks
constexpr double kNameSize = 11;     // the queries' names and rows
constexpr double kAxisSize = 10;     // the axis's labels and the texts' names
constexpr double kBandHeight = 20;
constexpr double kBandGap = 6;
constexpr double kTickInset = 3;  // a tick stops short of its band's top and bottom
// A sans-serif glyph's advance, as a share of the font's size: wide enough for capitals and
// digits, so that a label measured by it never runs into the next thing.
constexpr double kAdvance = 0.66;
constexpr int kMostLabels = 7;

std::string number(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", x);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// The length of the well-formed UTF-8 character of a printable character at the start of
// `text`, or 0 for a control (C0, DEL, C1), U+FFFE, U+FFFF or a byte that starts no character.
std::size_t printable_character(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x20 || first == 0x7F) return 0;
  if (first < 0x80) return 1;
  const std::size_t length = first >= 0xF0 && first <= 0xF4 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
  if (length == 0 || length > text.size()) return 0;
  char32_t point = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i) & 0x3F);
  }
  const bool shortest = length == 2 || (length == 3 && point >= 0x800) || (length == 4 && point >= 0x10000);
  const bool character = point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF) && point != 0xFFFE && point != 0xFFFF;
  return shortest && character && (point < 0x80 || point > 0x9F) ? length : 0;
}

// The text as drawn: every printable character as itself (a regular expression's backslash
// too), any other byte as \xHH, since XML 1.0 cannot carry a control character at all.
std::string drawn_text(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    std::size_t length = printable_character(utf8);
    if (length == 0) {
      out += escape_bytes(utf8.substr(0, 1));
      length = 1;
    } else {
      out += utf8.substr(0, length);
    }
    utf8.remove_prefix(length);
  }
  return out;
}

// Drawn text with XML's five marks written as entities.
std::string xml_text(std::string_view utf8) {
  std::string out;
  for (const char c : drawn_text(utf8)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A glyph's advance as a share of the font's size, on the wide side of the common sans-serif
// faces: capitals are wider than small letters, W and M widest, I and l narrow.
double advance_of(char c) {
  if (c == 'W' || c == 'M' || c == 'm' || c == 'w') return 1.0;
  if (c == 'I' || c == 'i' || c == 'l' || c == 'j' || c == '\'' || c == '.' || c == ',' || c == ' ') return 0.36;
  if (c >= 'A' && c <= 'Z') return 0.8;
  return kAdvance;
}

// The width `utf8` takes at `size`, by its characters as drawn.
double text_width(std::string_view utf8, double size) {
  double advances = 0;
  for (const char c : drawn_text(utf8)) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
    advances += static_cast<unsigned char>(c) < 0x80 ? advance_of(c) : kAdvance;
  }
  return advances * size;
}

struct Strip {
  double x = 0;
  double width = 0;
  int lines = 1;
  double at_line(int line) const { return x + (line - 0.5) / lines * width; }
  double before_line(int line) const { return x + static_cast<double>(line - 1) / lines * width; }
};

}  // namespace

std::vector<int> round_line_labels(int lines) {
  long long step = 1;
  for (long long power = 1;; power *= 10) {
    bool found = false;
    for (const int m : {1, 2, 5}) {
      if (power * m * kMostLabels >= lines) {
        step = power * m;
        found = true;
        break;
      }
    }
    if (found) break;
  }
  std::vector<int> labels{1};
  for (long long at = step; at <= lines; at += step) {
    if (at > 1) labels.push_back(static_cast<int>(at));
  }
  return labels;
}

std::string plot_svg(const SvgPlot& plot) {
  double names = 0;
  double rows = 0;
  for (const SvgBand& band : plot.bands) {
    names = std::max(names, text_width(band.name, kNameSize));
    rows = std::max(rows, text_width(std::to_string(band.lines.size()), kNameSize));
  }
  names = std::max(names, text_width(plot.texts.empty() ? "line" : "text", kAxisSize));
  const double rows_right = kMargin + names + kGap + rows;
  Strip strip;
  strip.lines = std::max(1, plot.lines);
  strip.x = rows_right + kGap;
  const double width = std::max(kWidth, strip.x + kLeastStrip + kRightRoom);
  strip.width = width - kRightRoom - strip.x;

  std::string body;
  double y = kMargin;
  for (const SvgBand& band : plot.bands) {
    body += "<g class=\"band\">\n";
    const std::string baseline = number(y + kBandHeight / 2 + kNameSize * 0.36);
    body += "<text class=\"query\" x=\"" + number(kMargin) + "\" y=\"" + baseline + "\">" + xml_text(band.name) +
            "</text>\n";
    body += "<text class=\"rows\" x=\"" + number(rows_right) + "\" y=\"" + baseline + "\" text-anchor=\"end\">" +
            std::to_string(band.lines.size()) + "</text>\n";
    body += "<rect class=\"extent\" x=\"" + number(strip.x) + "\" y=\"" + number(y) + "\" width=\"" +
            number(strip.width) + "\" height=\"" + number(kBandHeight) + "\" fill=\"#e8e8e8\"/>\n";
    body += "<path class=\"ticks\" stroke=\"#000\" stroke-width=\"0.75\" fill=\"none\" d=\"";
    const std::string down = ' ' + number(y + kTickInset) + 'v' + number(kBandHeight - 2 * kTickInset);
    for (std::size_t r = 0; r < band.lines.size(); ++r) {
      body += 'M';
      body += number(strip.at_line(std::clamp(band.lines[r], 1, strip.lines)));
      body += down;
    }
    body += "\"/>\n</g>\n";
    y += kBandHeight + kBandGap;
  }
  const double bands_bottom = y - kBandGap;

  // A text's start, across every band, so that a tick is seen to be in its text.
  if (plot.texts.size() > 1) {
    body += "<path class=\"text-starts\" stroke=\"#000\" stroke-width=\"0.5\" stroke-dasharray=\"2,2\" d=\"";
    for (std::size_t t = 1; t < plot.texts.size(); ++t) {
      body += 'M' + number(strip.before_line(plot.texts[t].first_line)) + ' ' + number(kMargin) + 'V' +
              number(bands_bottom + 4);
    }
    body += "\"/>\n";
  }

  const double axis = bands_bottom + 4;
  const double label_baseline = axis + 4 + kAxisSize;
  body += "<g class=\"axis\" font-size=\"" + number(kAxisSize) + "\">\n";
  std::string marks = "M" + number(strip.x) + ' ' + number(axis) + 'H' + number(strip.x + strip.width);
  std::string labels;
  for (const int line : round_line_labels(strip.lines)) {
    const double x = strip.at_line(line);
    marks += 'M' + number(x) + ' ' + number(axis) + "v3";
    labels += "<text class=\"line-label\" x=\"" + number(x) + "\" y=\"" + number(label_baseline) +
              "\" text-anchor=\"middle\">" + std::to_string(line) + "</text>\n";
  }
  body += "<path stroke=\"#000\" stroke-width=\"0.75\" fill=\"none\" d=\"" + marks + "\"/>\n";
  body +=
      "<text x=\"" + number(rows_right) + "\" y=\"" + number(label_baseline) + "\" text-anchor=\"end\">line</text>\n";
  body += labels + "</g>\n";
  double bottom = label_baseline;

  if (!plot.texts.empty()) {
    // Each name under the middle of its text; when one is wider than its text, every name
    // slants, and a name too near the last one drawn is left out rather than written over it.
    std::vector<double> middles;
    bool fit = true;
    double widest = 0;
    for (std::size_t t = 0; t < plot.texts.size(); ++t) {
      const int first = plot.texts[t].first_line;
      const int end = t + 1 < plot.texts.size() ? plot.texts[t + 1].first_line : strip.lines + 1;
      const double left = strip.before_line(first);
      const double right = strip.before_line(end);
      middles.push_back((left + right) / 2);
      const double w = text_width(plot.texts[t].name, kAxisSize);
      widest = std::max(widest, w);
      fit = fit && w + 4 <= right - left;
    }
    const double name_baseline = label_baseline + 6 + kAxisSize;
    body += "<g class=\"texts\" font-size=\"" + number(kAxisSize) + "\">\n";
    if (fit) {
      body += "<text x=\"" + number(rows_right) + "\" y=\"" + number(name_baseline) +
              "\" text-anchor=\"end\">text</text>\n";
    }
    double last_drawn = -1e9;
    for (std::size_t t = 0; t < plot.texts.size(); ++t) {
      const double x = middles[t];
      if (!fit && x - last_drawn < kAxisSize * 1.2) continue;
      last_drawn = x;
      const std::string at = "x=\"" + number(x) + "\" y=\"" + number(fit ? name_baseline : name_baseline - 4) + '"';
      body +=
          "<text class=\"text-name\" " + at +
          (fit ? std::string(" text-anchor=\"middle\"")
               : " text-anchor=\"end\" transform=\"rotate(-45 " + number(x) + ' ' + number(name_baseline - 4) + ")\"") +
          '>' + xml_text(plot.texts[t].name) + "</text>\n";
    }
    body += "</g>\n";
    bottom = fit ? name_baseline : name_baseline + widest * 0.71;
  }

  const std::string height = number(bottom + kMargin);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(width) + "\" height=\"" +
         height + "\" viewBox=\"0 0 " + number(width) + ' ' + height +
         "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"" + number(kNameSize) +
         "\" fill=\"#000\">\n";
  svg += "<rect width=\"" + number(width) + "\" height=\"" + height + "\" fill=\"#fff\"/>\n";
  svg += body;
  svg += "</svg>\n";
  return svg;
}

}  // namespace quaridex::tools
