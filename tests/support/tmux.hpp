#pragma once
// End-to-end tests on a real terminal: a program runs in a tmux session of its own (a
// private server on a socket of its own, a detached session of a fixed size, TERM and the
// locale pinned), keys are sent to it, and its screen is captured as text or as a grid of
// cells with their colours. Every wait has a deadline and polls; nothing sleeps a fixed time.
//
//   quaridex::testing::TmuxSession tmux({.command = binary + " BASE.TXT"});
//   ASSERT_TRUE(tmux.started()) << tmux.error();
//   ASSERT_TRUE(tmux.wait_for_text("ENTER")) << tmux.capture_text();
//   tmux.send_text("LIFE");
//   tmux.send_keys({"Enter"});
//   const TerminalGrid grid = tmux.capture_grid();
//   EXPECT_EQ(grid.at(1, 1).background, kTerminalMagenta);
//   tmux.send_text("Q");
//   EXPECT_EQ(tmux.wait_for_exit(), 0);
//
// Coordinates are 1-based, column first, as on the program's own screen.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quaridex::testing {

// How long a wait lasts unless a test says otherwise.
inline constexpr std::chrono::milliseconds kTmuxWait{15000};

// Terminal colour numbers as tmux reports them (not the PC's numbering): 0 to 7 the base
// colours, 8 to 15 their bright forms, up to 255 from a 256-colour palette; -1 the default.
inline constexpr int kTerminalDefault = -1;
inline constexpr int kTerminalBlack = 0;
inline constexpr int kTerminalRed = 1;
inline constexpr int kTerminalGreen = 2;
inline constexpr int kTerminalYellow = 3;
inline constexpr int kTerminalBlue = 4;
inline constexpr int kTerminalMagenta = 5;
inline constexpr int kTerminalCyan = 6;
inline constexpr int kTerminalWhite = 7;   // light grey on most terminals
inline constexpr int kTerminalBright = 8;  // added to a base colour

struct TerminalCell {
  std::string text = " ";  // the character as UTF-8
  int foreground = kTerminalDefault;
  int background = kTerminalDefault;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
  // True when the cell carries any colour at all.
  bool coloured() const { return foreground != kTerminalDefault || background != kTerminalDefault; }
};

// A captured screen: columns x rows cells. Cells the capture did not reach are blanks in the
// default colours. Each character counts as one column (the program shows no wide ones).
struct TerminalGrid {
  int columns = 0;
  int rows = 0;
  std::vector<TerminalCell> cells;

  // REQUIRES: 1 <= column <= columns, 1 <= row <= rows.
  const TerminalCell& at(int column, int row) const;
  // One row's characters as UTF-8; trailing blanks kept.
  std::string row_text(int row) const;
  // The characters from `column` on, `count` of them.
  std::string text_at(int column, int row, int count) const;
  // True when some cell carries a colour.
  bool any_colour() const;
};

// Parses the output of `capture-pane -p -e`: UTF-8 text with SGR sequences (ESC [ ... m:
// 0 reset, 1 bold, 4 underline, 5 blink, 7 reverse, 22/24/25/27 their ends, 30-37, 90-97,
// 38;5;n and 39 foreground, 40-47, 100-107, 48;5;n and 49 background). The state carries
// from one line to the next, as tmux writes only the changes. Characters of the terminal's
// line-drawing set (between SO and SI, or ESC ( 0 and ESC ( B) come out as the box-drawing
// characters they show, "lqk" as "┌─┐". Other sequences are skipped.
TerminalGrid parse_capture(std::string_view capture, int columns, int rows);

struct CursorState {
  int column = 0;  // 1-based
  int row = 0;     // 1-based
  bool visible = false;
};

struct TmuxOptions {
  // Run by /bin/sh in the pane; its exit status is recorded when it ends, and the pane
  // stays open after it with what the command left on the terminal.
  std::string command{};
  // Added to the command's environment (after the pinned TERM and LANG, so they may be
  // overridden here, e.g. {"LANG", "C"}).
  std::vector<std::pair<std::string, std::string>> environment{};
  // Removed from the command's environment (NO_COLOR and LC_ALL always are, unless set
  // through `environment`).
  std::vector<std::string> unset{};
  std::string term = "tmux-256color";  // TERM inside the session
  std::string lang = "C.UTF-8";
  std::string working_directory{};  // empty: the test's own
  int columns = 80;
  int rows = 25;
};

class TmuxSession {
 public:
  // True when a tmux program is on the PATH; tests skip without it.
  static bool available();

  explicit TmuxSession(TmuxOptions options);
  // Kills the server and everything in it.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  // What went wrong with the last tmux command, for failure messages.
  const std::string& error() const { return error_; }

  // Types `text` literally (no key names).
  bool send_text(std::string_view text);
  // Sends tmux key names: "Enter", "Escape", "BSpace", "Up", "Down", "Left", "Right", "IC",
  // "DC", "Home", "End", "PPage", "NPage", "F1" .. "F12", "C-z", "C-c", "C-h", "Tab", ...
  bool send_keys(const std::vector<std::string>& keys);
  // Sends raw bytes, as a terminal would for a key tmux has no name for.
  bool send_bytes(std::string_view bytes);

  // The visible screen as text, rows joined by '\n', trailing blanks removed by tmux.
  std::string capture_text();
  // The visible screen with its SGR sequences (`capture-pane -p -e -N`, trailing blanks
  // kept so that their colours count).
  std::string capture_escapes();
  TerminalGrid capture_grid();
  // One row of the plain capture (1-based), "" past the end.
  std::string row_text(int row);

  CursorState cursor();
  // A tmux format evaluated for the pane, e.g. "#{alternate_on}".
  std::string format(std::string_view format_text);
  bool alternate_screen_on();

  // Polls `condition` every few milliseconds until it holds or `timeout` has passed.
  bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kTmuxWait);
  // Waits until the plain capture contains `text`.
  bool wait_for_text(std::string_view text, std::chrono::milliseconds timeout = kTmuxWait);
  // Waits until row `row` of the plain capture, trailing blanks removed, starts with `text`.
  bool wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout = kTmuxWait);

  // Resizes the window (and so the pane) to columns x rows.
  bool resize(int columns, int rows);

  // The command's exit status once it has ended (128 + n when signal n ended it), else none.
  std::optional<int> exit_status();
  // Waits for the command to end; its exit status, or none at the deadline.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout = kTmuxWait);

  // The session's pane target, for tmux commands of one's own through tmux().
  const std::string& target() const { return target_; }
  // Runs a tmux command on this server; its standard output goes to `output` when given.
  bool tmux(const std::vector<std::string>& arguments, std::string* output = nullptr);

 private:
  TmuxOptions options_;
  std::string socket_;
  std::string target_;
  std::string status_dir_;
  std::string status_file_;
  std::string error_;
  bool started_ = false;
};

}  // namespace quaridex::testing
