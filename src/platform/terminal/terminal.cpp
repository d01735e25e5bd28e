#include "platform/terminal/terminal.hpp"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// term.h defines macros named after capabilities; none of them may leak into the code below.
#undef lines
#undef columns
#undef bell
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/platform.hpp"
#include "platform/terminal/terminal_tables.hpp"

namespace quaridex::platform::terminal {

namespace {

// Long enough for the rest of an escape sequence to arrive, short enough that Esc answers
// at once (ncurses waits a whole second by default).
constexpr int kEscapeDelayMs = 25;
constexpr KeyStroke kEscKey{27, 1};

constexpr char kSizeNotice[] = "QUARIDEX needs at least 80 columns and 25 rows.";

// Signals that end the program: the terminal is given back, then the signal takes its
// default course, so the shell sees how the program ended.
constexpr std::array<int, 4> kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Crash signals: the terminal is given back, then whoever handled them before (a sanitizer)
// or the default handling reports the crash.
constexpr std::array<int, 5> kCrashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

class TerminalConsole final : public Console {
 public:
  bool colour() const override;
  void bell() override;
  void present() override;

  // After a resize nothing on the terminal can be trusted: the next present paints all.
  void repaint_all() { painted_valid_ = false; }
  bool too_small() const { return too_small_; }

 private:
  void paint_cell(int column, int row, Cell cell) const;
  void show_cursor_look(CursorLook look);
  void show_size_notice();

  std::array<Cell, kColumns * kRows> painted_{};
  bool painted_valid_ = false;
  bool too_small_ = false;
  std::optional<CursorLook> shown_look_;
};

class TerminalKeyboard final : public Keyboard {
 public:
  KeyStroke read_keystroke() override;
  std::uint8_t read_console_byte() override;
  bool key_waiting() override;
  bool stdin_is_console() override { return isatty(STDIN_FILENO) == 1; }
  int read_stdin_byte() override;

 private:
  std::optional<KeyStroke> next_key(bool wait);
  KeyStroke rest_of_escape();

  std::optional<KeyStroke> waiting_;
  std::optional<std::uint8_t> pending_scan_;
};

struct TerminalState {
  volatile std::sig_atomic_t active = 0;
  SCREEN* screen = nullptr;
  FILE* tty = nullptr;
  bool utf8 = false;
  ColourSupport support = ColourSupport::kMonochrome;
  // The terminal's cursor-style sequences (DECSCUSR), when it has them.
  const char* set_cursor_style = nullptr;
  const char* reset_cursor_style = nullptr;
  std::array<struct sigaction, kCrashSignals.size()> previous_crash_actions{};
  TerminalConsole console;
  TerminalKeyboard keyboard;
};
TerminalState state;

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

int write_to_tty(int c) { return std::fputc(c, state.tty); }

void send_sequence(const char* sequence) {
  if (sequence == nullptr || state.tty == nullptr) return;
  tputs(sequence, 1, write_to_tty);
  std::fflush(state.tty);
}

chtype line_character(LineDrawing drawing) {
  switch (drawing) {
    case LineDrawing::kUpperLeft: return ACS_ULCORNER;
    case LineDrawing::kUpperRight: return ACS_URCORNER;
    case LineDrawing::kLowerLeft: return ACS_LLCORNER;
    case LineDrawing::kLowerRight: return ACS_LRCORNER;
    case LineDrawing::kHorizontal: return ACS_HLINE;
    case LineDrawing::kVertical: return ACS_VLINE;
    case LineDrawing::kLeftTee: return ACS_LTEE;
    case LineDrawing::kRightTee: return ACS_RTEE;
    case LineDrawing::kTopTee: return ACS_TTEE;
    case LineDrawing::kBottomTee: return ACS_BTEE;
    case LineDrawing::kCross: return ACS_PLUS;
    case LineDrawing::kNone: break;
  }
  return static_cast<chtype>('?');
}

bool TerminalConsole::colour() const { return state.support != ColourSupport::kMonochrome; }

void TerminalConsole::bell() {
  if (state.active) ::beep();
}

void TerminalConsole::paint_cell(int column, int row, Cell cell) const {
  const TerminalStyle style = style_for(cell.attribute, state.support);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.blink) attributes |= A_BLINK;
  const Glyph glyph = glyph_for(cell.character, state.utf8);
  if (glyph.line_drawing != LineDrawing::kNone) {
    mvaddch(row - 1, column - 1,
            line_character(glyph.line_drawing) | attributes | static_cast<chtype>(COLOR_PAIR(style.pair)));
    return;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(glyph.code_point), L'\0'};
  cchar_t wide{};
  setcchar(&wide, text, attributes, static_cast<short>(style.pair), nullptr);
  mvadd_wch(row - 1, column - 1, &wide);
}

void TerminalConsole::show_cursor_look(CursorLook look) {
  if (shown_look_ == look) return;
  shown_look_ = look;
  if (look == CursorLook::kHidden) {
    curs_set(0);
    return;
  }
  if (state.set_cursor_style != nullptr) {
    // 4 is a steady underline, 2 a steady block.
    curs_set(1);
    send_sequence(tiparm(state.set_cursor_style, look == CursorLook::kUnderline ? 4 : 2));
  } else {
    curs_set(look == CursorLook::kUnderline ? 1 : 2);
  }
}

void TerminalConsole::show_size_notice() {
  erase();
  mvaddstr(0, 0, kSizeNotice);
  show_cursor_look(CursorLook::kHidden);
  refresh();
}

void TerminalConsole::present() {
  if (!state.active) return;
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  too_small_ = width < kColumns || height < kRows;
  if (too_small_) {
    // The cells stay in memory; they come back whole when the window is large enough.
    painted_valid_ = false;
    show_size_notice();
    return;
  }
  if (!painted_valid_) {
    erase();
    clearok(curscr, TRUE);
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell now = cell(column, row);
      Cell& shown = painted_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
      if (painted_valid_ && shown == now) continue;
      paint_cell(column, row, now);
      shown = now;
    }
  }
  painted_valid_ = true;
  move(cursor_row() - 1, cursor_column() - 1);
  refresh();
  show_cursor_look(cursor_look(cursor_shape()));
}

// True when the terminal has hung up or closed: a blocking read that fails then would fail
// for ever.
bool terminal_lost() {
  pollfd watch{fileno(state.tty), POLLIN, 0};
  if (poll(&watch, 1, 0) < 0) return false;
  return (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

[[noreturn]] void give_up_lost_terminal() {
  stop_terminal();
  std::fputs("quaridex: the terminal has gone away\n", stderr);
  std::exit(1);
}

KeyStroke TerminalKeyboard::rest_of_escape() {
  // ncurses has waited for a key it knows; whatever follows at once is one key it does not
  // know, and it is taken whole so that none of its bytes reaches the program as a key.
  wtimeout(stdscr, 0);
  std::string sequence;
  while (!escape_sequence_complete(sequence)) {
    wint_t next = 0;
    const int result = wget_wch(stdscr, &next);
    if (result == ERR) {
      if (sequence.empty()) return kEscKey;
      break;  // a sequence cut short is still one key
    }
    if (result == KEY_CODE_YES) {
      if (next == KEY_RESIZE) state.console.repaint_all();
      return sequence.empty() && next == KEY_RESIZE ? kEscKey : kUnknownKey;
    }
    sequence += static_cast<char>(next < 0x80 ? next : '?');
    wtimeout(stdscr, kEscapeDelayMs);
  }
  return kUnknownKey;
}

std::optional<KeyStroke> TerminalKeyboard::next_key(bool wait) {
  for (;;) {
    state.console.present();
    wtimeout(stdscr, wait ? -1 : 0);
    wint_t received = 0;
    const int result = wget_wch(stdscr, &received);
    if (result == ERR) {
      if (!wait) return std::nullopt;
      if (terminal_lost()) give_up_lost_terminal();
      continue;
    }
    KeyStroke key{};
    if (result == KEY_CODE_YES) {
      if (received == KEY_RESIZE) {
        state.console.repaint_all();
        continue;
      }
      const char* name = keyname(static_cast<int>(received));
      key = name != nullptr ? key_for_name(name) : kUnknownKey;
    } else if (received == 27) {
      key = rest_of_escape();
    } else {
      key = key_for_character(static_cast<char32_t>(received), state.utf8);
    }
    // A key typed while the screen cannot be seen would act blind; it is dropped.
    if (state.console.too_small()) continue;
    return key;
  }
}

KeyStroke TerminalKeyboard::read_keystroke() {
  if (pending_scan_) {
    // A console byte read took the 0 of an extended key; the keystroke is what is left.
    const KeyStroke rest{0, *pending_scan_};
    pending_scan_.reset();
    return rest;
  }
  if (waiting_) {
    const KeyStroke key = *waiting_;
    waiting_.reset();
    return key;
  }
  if (!state.active) give_up_lost_terminal();
  return *next_key(true);
}

std::uint8_t TerminalKeyboard::read_console_byte() {
  if (pending_scan_) {
    const std::uint8_t scan = *pending_scan_;
    pending_scan_.reset();
    return scan;
  }
  const KeyStroke key = read_keystroke();
  if (key.character == 0) pending_scan_ = key.scan;
  return key.character;
}

bool TerminalKeyboard::key_waiting() {
  if (pending_scan_ || waiting_) return true;
  if (!state.active) return false;
  waiting_ = next_key(false);
  return waiting_.has_value();
}

int TerminalKeyboard::read_stdin_byte() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

extern "C" void on_ending_signal(int signal_number) {
  stop_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

extern "C" void on_crash_signal(int signal_number, siginfo_t* info, void* /*context*/) {
  stop_terminal();
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal_number) sigaction(signal_number, &state.previous_crash_actions[i], nullptr);
  }
  // A fault returns to the faulting instruction, which faults again into the handler before
  // ours with its own details; a signal that was sent is sent again.
  const bool sent = info == nullptr || info->si_code <= 0 || signal_number == SIGABRT;
  if (sent) std::raise(signal_number);
}

void install_signal_handlers() {
  struct sigaction ending {};
  ending.sa_handler = on_ending_signal;
  sigemptyset(&ending.sa_mask);
  for (int signal_number : kEndingSignals) sigaction(signal_number, &ending, nullptr);

  struct sigaction crash {};
  crash.sa_sigaction = on_crash_signal;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &crash, &state.previous_crash_actions[i]);
  }
}

// Keys reach the program as they are typed, without echo. Ctrl-C stays the break key (a
// signal); Ctrl-Z, Ctrl-S, Ctrl-Q and Ctrl-V are handed over as bytes instead of suspending
// the program, stopping the output or quoting the next key.
void set_key_modes() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  termios modes{};
  const int fd = fileno(state.tty);
  if (tcgetattr(fd, &modes) == 0) {
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    modes.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    modes.c_cc[VLNEXT] = _POSIX_VDISABLE;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    tcsetattr(fd, TCSANOW, &modes);
  }
  def_prog_mode();
}

void set_colours() {
  state.support = ColourSupport::kMonochrome;
  if (no_colour_requested(std::getenv("NO_COLOR")) || !has_colors()) return;
  // Decide from the terminal's description first, so that a monochrome screen never sends
  // a colour sequence at all.
  const ColourSupport wanted = colour_support(true, tigetnum("colors"), tigetnum("pairs"), false);
  if (wanted == ColourSupport::kMonochrome || start_color() == ERR) return;
  // Pair 0 stays the terminal's own colours: they fill whatever lies beside or below the
  // 80x25 screen on a larger window.
  use_default_colors();
  state.support = colour_support(true, COLORS, COLOR_PAIRS, false);
  for (int pair = 1; pair < colour_pairs_needed(state.support); ++pair) {
    int foreground = 0;
    int background = 0;
    pair_colours(pair, state.support, foreground, background);
    init_pair(static_cast<short>(pair), static_cast<short>(foreground), static_cast<short>(background));
  }
}

}  // namespace

bool start_terminal(std::string& error) {
  if (state.active) return true;
  std::setlocale(LC_ALL, "");
  state.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  // The keys and the screen always go through the terminal itself, also when standard
  // input or output is redirected.
  state.tty = std::fopen("/dev/tty", "r+e");
  if (state.tty == nullptr) {
    error = "no terminal to show the screen on (/dev/tty cannot be opened)";
    return false;
  }
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') {
    error = "no terminal type (TERM is not set)";
    std::fclose(state.tty);
    state.tty = nullptr;
    return false;
  }
  // The description is looked up on its own first: a newterm that fails keeps memory.
  int lookup = 0;
  const bool known = setupterm(type, fileno(state.tty), &lookup) == OK;
  if (known) del_curterm(cur_term);
  state.screen = known ? newterm(nullptr, state.tty, state.tty) : nullptr;
  if (state.screen == nullptr) {
    error = std::string("the terminal type ") + type + " cannot be used";
    std::fclose(state.tty);
    state.tty = nullptr;
    return false;
  }
  set_term(state.screen);
  set_key_modes();
  set_colours();
  state.set_cursor_style = capability("Ss");
  state.reset_cursor_style = capability("Se");

  state.console.repaint_all();
  state.active = 1;
  install_signal_handlers();
  install_console(&state.console);
  install_keyboard(&state.keyboard);
  install_restore(stop_terminal);
  return true;
}

void stop_terminal() {
  if (!state.active) return;
  state.active = 0;
  send_sequence(state.reset_cursor_style);
  endwin();
  std::fflush(state.tty);
}

}  // namespace quaridex::platform::terminal
