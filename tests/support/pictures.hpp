#pragma once
// The windows as pictures, each drawn once here for the tests of every layer: the query
// window, the result window, the context window, the action prompt and the message box,
// each as open_window leaves it on the light grey on magenta screen (letters of kLegend).
// The end-to-end tests keep their own expectations, apart from these.
#include <string>
#include <string_view>

#include "support/screen_picture.hpp"

namespace quaridex::testing {

// Window 2, its body row blank.
inline constexpr std::string_view kQueryWindowText = R"(


  ╔════════════════════════════════════════╗
  ║TYPE: <SEARCHED WORD(S)>,<H>ELP,<Q>UIT  ║
  ╠════════════════════════════════════════╣
  ║                                        ║
  ╚════════════════════════════════════════╝)";

// The field as the line editor shows it while it waits for a line: 32 blanks in brackets.
inline constexpr std::string_view kEmptyQueryField = "[                                ]";

// The query window with `field` on its body row from column 4: the editor's bracketed field
// while it waits, the echoed line after it; none as open_window leaves it.
inline Picture query_window_picture(std::string_view field = "") {
  Picture p(kQueryWindowText, 'm');
  p.paint_rect(3, 3, 44, 7, 'b');
  p.put(4, 6, field, 'b');
  return p;
}

// Window 3 over the magenta screen, without rows or footer.
inline constexpr std::string_view kResultWindowText = R"(

                                  ╔════════════════════════════════════════╗
                                  ║ID#  Line# Total                        ║
                                  ╠════════════════════════════════════════╣
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ║                                        ║
                                  ╚════════════════════════════════════════╝
)";

// Window 4 over the magenta screen, its body empty.
inline constexpr std::string_view kContextWindowText = R"(








╔══════════════════════════════════════════════════════════════════════════════╗
║                         CONTEXT OF THE SELECTED WORD                         ║
╠══════════════════════════════════════════════════════════════════════════════╣
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
╚══════════════════════════════════════════════════════════════════════════════╝
)";

inline Picture result_window_picture() {
  Picture p(kResultWindowText, 'm');
  p.paint_rect(35, 2, 76, 25, 'b');
  return p;
}

inline Picture context_window_picture() {
  Picture p(kContextWindowText, 'm');
  p.paint_rect(1, 9, 80, 23, 'b');
  return p;
}

// The action prompt, window 5, laid over a picture.
inline Picture& with_prompt(Picture& p) {
  p.put(20, 20, "╔════════════════════════════════════════╗", 'm');
  p.put(20, 21, "║<E>nter, <S>elect, <V>iew:  [ ]         ║", 'm');
  p.put(20, 22, "╚════════════════════════════════════════╝", 'm');
  return p;
}

// Window 6, empty.
inline constexpr std::string_view kErrorBoxText = R"(









         ╔══════════════════════════════════════════════════╗
         ║                     ERROR                        ║
         ╠══════════════════════════════════════════════════╣
         ║                                                  ║
         ║                                                  ║
         ╚══════════════════════════════════════════════════╝)";

// The message box with its two lines laid over `p`: frame and lines light grey on blue,
// "ERROR" blue on light grey.
inline Picture& with_error_box(Picture& p, std::string_view first = "", std::string_view second = "") {
  const Picture box(kErrorBoxText, 'm');
  p.overlay(box, 10, 10, 61, 15);
  p.paint_rect(10, 10, 61, 15, 'b').paint(32, 11, 5, 'e');
  p.put(14, 13, first, 'b');
  p.put(14, 14, second, 'b');
  return p;
}

// Window 7, the start screen, as open_window leaves it.
inline constexpr std::string_view kStartWindowText = R"(






╔═════════════════════════════════════════════════════════════════════════════╗
║ QUARIDEX: Information Tracking System                                       ║
║                                                                             ║
║                                                                             ║
║ IF YOU WISH TO CHOOSE YOUR TEXTFILE ENTER THE FILE AT PROMPT.               ║
║                                                                             ║
║ ENTER <QUIT> TO EXIT PROGRAM.                                               ║
║                                                                             ║
║ ENTER FILENAME:                                                             ║
║                                                                             ║
║                                                                             ║
╚═════════════════════════════════════════════════════════════════════════════╝)";

// The field as the line editor shows it on the start screen: 32 blanks in brackets.
inline constexpr std::string_view kEmptyStartField = kEmptyQueryField;

// The start screen with `field` on its prompt row from column 21.
inline Picture start_window_picture(std::string_view field = "") {
  Picture p(kStartWindowText, 'm');
  p.paint_rect(1, 7, 79, 18, 'b');
  p.put(21, 15, field, 'b');
  return p;
}

}  // namespace quaridex::testing
