/*
 * Drives a program inside a private tmux server by running the tmux client as a child process for
 * each tmux command. The constructor builds a shell script that runs the program and records its
 * exit status in a file, and makes that script the session's pane. Later calls pass through
 * tmux(), which adds the socket and hands over to run(); keys go in with send-keys, and the screen
 * comes back with capture-pane for parse_capture to turn into cells. Waits poll the captures or
 * the status file. Socket and status file share one temporary folder, removed after the server is
 * killed.
 */
#include "support/tmux.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quaridex::testing {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

// Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an escaped
// quote and opens them again: it's becomes 'it'\''s'. All other characters, $ and newlines
// included, reach the shell as they are.
std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Appends until end of file, which comes only when every write end of the pipe is closed. A read
// interrupted by a signal is retried; another error ends the loop and keeps what was read so far.
void drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

// Runs `arguments` (found on the PATH) with LANG and TERM pinned for the tmux client; its
// standard output and standard error are collected. Returns the exit status, -1 when it
// could not run.
int run(const std::vector<std::string>& arguments, std::string& output, std::string& errors) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return -1;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(err_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TERM", "xterm-256color", 1);
    // LC_ALL would override the LANG set above, and TMUX would tell the client that it runs inside
    // another session.
    unsetenv("LC_ALL");
    unsetenv("TMUX");
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and the stdio buffers that
    // fork copied from the test; the 127 makes available() false when there is no tmux.
    _exit(127);
  }
  // The parent's write ends must be closed before draining, or the reads would never see end of
  // file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  // tmux writes little; reading one pipe to its end and then the other cannot block.
  drain(out_pipe[0], output);
  drain(err_pipe[0], errors);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Sgr {
  int foreground = kTerminalDefault;
  int background = kTerminalDefault;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool blink = false;
};

// Splits the parameters at ; or : and applies the numbers in order to the running state, so
// attributes that are not named stay as they were. A missing number counts as 0, which makes a
// bare ESC [ m a reset.
void apply_sgr(std::string_view parameters, Sgr& sgr) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';' || c == ':') {
      numbers.push_back(any ? value : 0);
      value = 0;
      any = false;
    }
  }
  numbers.push_back(any ? value : 0);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      sgr = Sgr{};
    } else if (n == 1) {
      sgr.bold = true;
    } else if (n == 4) {
      sgr.underline = true;
    } else if (n == 5) {
      sgr.blink = true;
    } else if (n == 7) {
      sgr.reverse = true;
    } else if (n == 22) {
      sgr.bold = false;
    } else if (n == 24) {
      sgr.underline = false;
    } else if (n == 25) {
      sgr.blink = false;
    } else if (n == 27) {
      sgr.reverse = false;
    } else if (n >= 30 && n <= 37) {
      sgr.foreground = n - 30;
    } else if (n == 39) {
      sgr.foreground = kTerminalDefault;
    } else if (n >= 40 && n <= 47) {
      sgr.background = n - 40;
    } else if (n == 49) {
      sgr.background = kTerminalDefault;
    } else if (n >= 90 && n <= 97) {
      // 91 gives 91 - 90 + 8 = 9, bright red.
      sgr.foreground = n - 90 + kTerminalBright;
    } else if (n >= 100 && n <= 107) {
      sgr.background = n - 100 + kTerminalBright;
    } else if ((n == 38 || n == 48) && i + 1 < numbers.size()) {
      // The numbers after 38 or 48 belong to the colour, so i moves past them; otherwise the 5 in
      // 38;5;196 would also switch blink on.
      int& colour = n == 38 ? sgr.foreground : sgr.background;
      if (numbers[i + 1] == 5 && i + 2 < numbers.size()) {
        colour = numbers[i + 2];
        i += 2;
      } else if (numbers[i + 1] == 2 && i + 4 < numbers.size()) {
        // Starting at 256 keeps these apart from palette numbers: 38;2;0;0;255 gives 256 + 255 =
        // 511.
        colour = 256 + (numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]);  // direct colour
        i += 4;
      }
    }
  }
}

// The terminal's line-drawing set (DEC special graphics), which tmux writes between SO and SI
// for a program that draws its frames with it.
std::string line_drawing_character(char c) {
  // The two tables run in parallel and must keep the same order and length: q is at index 9 in
  // kFrom, and kTo[9] is "─". A character not in kFrom stays itself.
  constexpr std::string_view kFrom = "`afgjklmnqtuvwxyz{|}~";
  constexpr const char* kTo[] = {"◆", "▒", "°", "±", "┘", "┐", "┌", "└", "┼", "─", "├",
                                 "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};
  const std::size_t at = kFrom.find(c);
  return at == std::string_view::npos ? std::string(1, c) : std::string(kTo[at]);
}

// The high bits of the first byte tell the length: 0xE2, which starts "─", matches 1110xxxx and
// gives 3. A stray continuation byte counts as 1, so the parser still advances.
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

const TerminalCell& TerminalGrid::at(int column, int row) const {
  // Cells are stored row after row: with 80 columns, column 3 of row 2 is index 1 * 80 + 2 = 82.
  return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string TerminalGrid::row_text(int row) const { return text_at(1, row, columns); }

std::string TerminalGrid::text_at(int column, int row, int count) const {
  std::string text;
  // Stops at the right edge, so a count that reaches past it gives a shorter text. The count is in
  // cells, and one cell may hold several bytes.
  for (int c = column; c < column + count && c <= columns; ++c) text += at(c, row).text;
  return text;
}

bool TerminalGrid::any_colour() const {
  for (const TerminalCell& cell : cells) {
    if (cell.coloured()) return true;
  }
  return false;
}

// Moves a write position over the grid: a character fills a cell and advances the column, a
// newline starts the next row, and escape sequences change only the attributes or the character
// set. Text outside the grid is dropped, though it still advances the column.
TerminalGrid parse_capture(std::string_view capture, int columns, int rows) {
  TerminalGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(columns * rows), TerminalCell{});
  Sgr sgr;
  bool line_drawing = false;
  int column = 1;
  int row = 1;
  std::size_t i = 0;
  while (i < capture.size()) {
    const auto c = static_cast<unsigned char>(capture[i]);
    if (c == 0x1B) {
      if (i + 1 < capture.size() && capture[i + 1] == '[') {
        // The sequence ends at its first byte from 0x40 to 0x7E, and only a final m changes
        // attributes. When the capture stops before that byte, i lands past the end and the loop
        // finishes.
        std::size_t end = i + 2;
        while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
        if (end < capture.size() && capture[end] == 'm') apply_sgr(capture.substr(i + 2, end - i - 2), sgr);
        i = end + 1;
      } else if (i + 2 < capture.size() && capture[i + 1] == '(') {
        line_drawing = capture[i + 2] == '0';
        i += 3;
      } else {
        i += 2;
      }
      continue;
    }
    // 0x0E is SO, which switches line drawing on, and 0x0F is SI, which switches it off.
    if (c == 0x0E || c == 0x0F) {
      line_drawing = c == 0x0E;
      ++i;
      continue;
    }
    if (c == '\n') {
      ++row;
      column = 1;
      ++i;
      continue;
    }
    if (c < 0x20) {
      ++i;
      continue;
    }
    const std::size_t length = std::min(utf8_length(c), capture.size() - i);
    if (row <= rows && column <= columns) {
      TerminalCell& cell = grid.cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
      // Only single bytes are translated; a longer UTF-8 character is kept even while line drawing
      // is on.
      cell.text =
          line_drawing && length == 1 ? line_drawing_character(capture[i]) : std::string(capture.substr(i, length));
      cell.foreground = sgr.foreground;
      cell.background = sgr.background;
      cell.bold = sgr.bold;
      cell.reverse = sgr.reverse;
      cell.underline = sgr.underline;
      cell.blink = sgr.blink;
    }
    ++column;
    i += length;
  }
  return grid;
}

bool TmuxSession::available() {
  std::string output;
  std::string errors;
  return run({"tmux", "-V"}, output, errors) == 0;
}

TmuxSession::TmuxSession(TmuxOptions options) : options_(std::move(options)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quaridex-tmux-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    // socket_ is still empty here, so later tmux() calls return false at once and this message
    // stays in error_.
    error_ = "cannot make a folder for the socket and the exit status";
    return;
  }
  status_dir_ = pattern;
  // The server's socket lives in the session's own folder and goes with it.
  socket_ = status_dir_ + "/socket";
  status_file_ = status_dir_ + "/status";
  target_ = "qx";

  // The -u options must all precede the first assignment, where env stops reading options. Values
  // are quoted for the shell, but names are inserted as given.
  std::string environment = "env -u NO_COLOR -u LC_ALL";
  for (const std::string& name : options_.unset) environment += " -u " + name;
  environment += " TERM=" + shell_quote(options_.term) + " LANG=" + shell_quote(options_.lang);
  for (const auto& [name, value] : options_.environment) environment += " " + name + "=" + shell_quote(value);

  // The shell stays to record the status, also when Ctrl-C ends the command: its own trap
  // lets it carry on, and the command gets the default handling back.
  std::string script = "trap : INT\n";
  // A folder that cannot be entered ends the script before a status is written, so exit_status()
  // stays empty.
  if (!options_.working_directory.empty()) script += "cd " + shell_quote(options_.working_directory) + " || exit 99\n";
  script += environment + " /bin/sh -c " + shell_quote(options_.command) + "\n";
  // The status is written under another name and then renamed in the same folder, so a polling
  // exit_status() cannot read a half-written file.
  script += "echo $? > " + shell_quote(status_file_ + ".new") + " && mv " + shell_quote(status_file_ + ".new") + " " +
            shell_quote(status_file_) + "\n";
  // The pane stays open, so that the screen, the cursor and the terminal modes that the
  // command left behind can be checked (tmux hides the cursor of a dead pane).
  script += "exec sleep 1000000\n";

  // Each ";" is an argument of its own, so one client call carries several tmux commands in order
  // and the options are set before the pane exists. exit-empty off keeps the server alive while it
  // has no session yet.
  started_ = tmux({"start-server",
                   ";",
                   "set-option",
                   "-g",
                   "status",
                   "off",
                   ";",
                   "set-option",
                   "-g",
                   "remain-on-exit",
                   "on",
                   ";",
                   "set-option",
                   "-g",
                   "exit-empty",
                   "off",
                   ";",
                   "new-session",
                   "-d",
                   "-s",
                   target_,
                   "-x",
                   std::to_string(options_.columns),
                   "-y",
                   std::to_string(options_.rows),
                   "--",
                   "/bin/sh",
                   "-c",
                   script});
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
  if (!status_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(status_dir_, ignored);
  }
}

// -S selects this session's server, -f /dev/null keeps the user's configuration out, and -u makes
// the client use UTF-8. The output is handed over even on failure, while error_ changes only on
// failure and so keeps the latest one after a success.
bool TmuxSession::tmux(const std::vector<std::string>& arguments, std::string* output) {
  if (socket_.empty()) return false;
  std::vector<std::string> command{"tmux", "-u", "-S", socket_, "-f", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::string out;
  std::string errors;
  const int status = run(command, out, errors);
  if (output != nullptr) *output = out;
  if (status != 0) {
    error_ = "tmux " + (arguments.empty() ? std::string() : arguments.front()) + " failed (" + std::to_string(status) +
             "): " + errors;
    return false;
  }
  return true;
}

bool TmuxSession::send_text(std::string_view text) {
  // With -l the text "Enter" is typed as five letters, and -- lets the text begin with a dash.
  return tmux({"send-keys", "-t", target_, "-l", "--", std::string(text)});
}

bool TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"send-keys", "-t", target_};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  return tmux(arguments);
}

bool TmuxSession::send_bytes(std::string_view bytes) {
  std::vector<std::string> arguments{"send-keys", "-t", target_, "-H"};
  for (char c : bytes) {
    char hex[3];
    // The cast keeps bytes from 0x80 up at two digits, where a negative char would be widened to
    // more: 0x1B becomes "1b" and 0xE9 becomes "e9".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    arguments.emplace_back(hex);
  }
  return tmux(arguments);
}

std::string TmuxSession::capture_text() {
  std::string output;
  tmux({"capture-pane", "-p", "-t", target_}, &output);
  return output;
}

std::string TmuxSession::capture_escapes() {
  std::string output;
  tmux({"capture-pane", "-p", "-e", "-N", "-t", target_}, &output);
  return output;
}

TerminalGrid TmuxSession::capture_grid() {
  int columns = options_.columns;
  int rows = options_.rows;
  // The size is asked for at every capture because resize() does not update options_. When
  // format() returns nothing, the sizes from the options stand.
  std::istringstream size(format("#{pane_width} #{pane_height}"));
  size >> columns >> rows;
  return parse_capture(capture_escapes(), columns, rows);
}

std::string TmuxSession::row_text(int row) {
  std::istringstream lines(capture_text());
  std::string line;
  for (int r = 1; std::getline(lines, line); ++r) {
    if (r == row) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      return line;
    }
  }
  return "";
}

// Removes the line end after the value, so that a result can be compared directly, as
// alternate_screen_on() does with "1".
std::string TmuxSession::format(std::string_view format_text) {
  std::string output;
  tmux({"display-message", "-p", "-t", target_, std::string(format_text)}, &output);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

CursorState TmuxSession::cursor() {
  CursorState state;
  std::istringstream values(format("#{cursor_x} #{cursor_y} #{cursor_flag}"));
  int visible = 0;
  values >> state.column >> state.row >> visible;
  // tmux counts from 0: "0 4 1" becomes column 1, row 5, visible. An empty answer comes out as
  // column 1, row 1, hidden.
  ++state.column;
  ++state.row;
  state.visible = visible != 0;
  return state;
}

bool TmuxSession::alternate_screen_on() { return format("#{alternate_on}") == "1"; }

// The condition is tested before the deadline, so it runs at least once even with a zero timeout,
// and again after the last sleep. A slow condition is not cut short and can outlast the deadline.
bool TmuxSession::wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TmuxSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return capture_text().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::wait_for_row(int row, std::string_view text, std::chrono::milliseconds timeout) {
  return wait_until([&] { return row_text(row).starts_with(text); }, timeout);
}

bool TmuxSession::resize(int columns, int rows) {
  return tmux({"resize-window", "-t", target_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// The file appears only when the script renames it into place, so a failed read means that no
// status has been recorded yet.
std::optional<int> TmuxSession::exit_status() {
  std::ifstream in(status_file_);
  int status = 0;
  if (in >> status) return status;
  return std::nullopt;
}

std::optional<int> TmuxSession::wait_for_exit(std::chrono::milliseconds timeout) {
  if (!wait_until([&] { return exit_status().has_value(); }, timeout)) return std::nullopt;
  return exit_status();
}

}  // namespace quaridex::testing
