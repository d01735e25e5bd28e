#pragma once
// A plot drawn as SVG read back by a real XML parser (python3's xml.etree, which refuses a
// document that is not well-formed) into what a reader of the picture sees: each band's
// name, its number of rows, its strip and the x of each tick; the axis's labels; the texts'
// names. Also whether rsvg-convert is there to render one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace quaridex::testing {

struct ReadBand {
  std::string query;
  std::string rows;
  double x = 0;
  double width = 0;
  std::vector<double> ticks;  // in the path's order
};

struct ReadSvg {
  bool parsed = false;
  std::string error;  // the parser's complaint when not parsed
  double width = 0;   // the picture's width attribute
  double height = 0;
  std::string view_box;
  std::vector<ReadBand> bands;
  std::vector<std::pair<double, std::string>> line_labels;  // x and the number as drawn
  std::vector<std::pair<double, std::string>> text_names;   // x and the name as drawn
};

inline constexpr const char* kSvgReader = R"(import sys, json, xml.etree.ElementTree as E
ns = '{http://www.w3.org/2000/svg}'
try:
    root = E.parse(sys.argv[1]).getroot()
except Exception as e:
    print(json.dumps({'error': str(e)})); sys.exit(0)
out = {'tag': root.tag, 'width': root.get('width'), 'height': root.get('height'), 'viewBox': root.get('viewBox'),
       'bands': [], 'labels': [], 'texts': []}
def texts(g, c):
    return [[float(t.get('x')), t.text] for t in g.iter(ns + 'text') if t.get('class') == c]
for g in root.iter(ns + 'g'):
    c = g.get('class')
    if c == 'band':
        b = {'ticks': []}
        for e in g:
            k = e.get('class')
            if k in ('query', 'rows'): b[k] = e.text
            if k == 'extent': b['x'] = float(e.get('x')); b['width'] = float(e.get('width'))
            if k == 'ticks': b['ticks'] = [float(p.split()[0]) for p in e.get('d').split('M')[1:]]
        out['bands'].append(b)
    elif c == 'axis': out['labels'] = texts(g, 'line-label')
    elif c == 'texts': out['texts'] = texts(g, 'text-name')
print(json.dumps(out))
)";

inline bool have_python3() { return std::system("python3 -c 'import xml.etree.ElementTree' 2>/dev/null") == 0; }
inline bool have_rsvg_convert() { return std::system("rsvg-convert --version >/dev/null 2>&1") == 0; }

inline std::string popen_output(const std::string& command) {
  std::string read;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) read.append(buffer, n);
    ::pclose(pipe);
  }
  return read;
}

inline ReadSvg read_svg(const std::string& svg) {
  ReadSvg read;
  char document[] = "/tmp/quaridex-svg-XXXXXX";
  char script[] = "/tmp/quaridex-svg-reader-XXXXXX";
  const int d = ::mkstemp(document);
  const int s = ::mkstemp(script);
  if (d < 0 || s < 0) {
    read.error = "mkstemp failed";
    return read;
  }
  ::close(d);
  ::close(s);
  std::ofstream(document, std::ios::binary) << svg;
  std::ofstream(script, std::ios::binary) << kSvgReader;
  const std::string printed = popen_output(std::string("python3 ") + script + " " + document);
  ::unlink(document);
  ::unlink(script);
  const nlohmann::json j = nlohmann::json::parse(printed, nullptr, false);
  if (j.is_discarded()) {
    read.error = "the reader printed: " + printed;
    return read;
  }
  if (j.contains("error")) {
    read.error = j["error"];
    return read;
  }
  read.parsed = j["tag"] == "{http://www.w3.org/2000/svg}svg";
  read.width = std::stod(j["width"].get<std::string>());
  read.height = std::stod(j["height"].get<std::string>());
  read.view_box = j["viewBox"];
  for (const nlohmann::json& b : j["bands"]) {
    ReadBand band;
    band.query = b.value("query", "");
    band.rows = b.value("rows", "");
    band.x = b.value("x", 0.0);
    band.width = b.value("width", 0.0);
    band.ticks = b["ticks"].get<std::vector<double>>();
    read.bands.push_back(band);
  }
  for (const nlohmann::json& l : j["labels"]) read.line_labels.emplace_back(l[0].get<double>(), l[1]);
  for (const nlohmann::json& t : j["texts"]) read.text_names.emplace_back(t[0].get<double>(), t[1]);
  return read;
}

}  // namespace quaridex::testing
