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
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "platform/terminal/terminal_tables.hpp"

namespace quaridex::platform::terminal {

namespace {

// Long enough for the rest of an escape sequence to arrive, short enough that Esc answers
// at once (ncurses waits a whole second by default).
constexpr int kEscapeDelayMs = 25;
constexpr KeyStroke kEscKey{27, 1};

constexpr char kSizeNotice[] = "QUARIDEX needs at least 80 columns and 25 rows (Ctrl-C quits).";

// Signals whose default action ends the process, sent by someone else: the terminal is
// given back, then the signal takes its default course, so the shell sees how the program
// ended. The real-time signals are added when the handlers are installed.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Crash signals: the terminal is given back, then whoever handled them before (a sanitizer)
// or the default handling reports the crash.
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

// Room for the prepared sequences that give the terminal back and take it again.
constexpr std::size_t kSequenceBytes = 512;
// The cancel control ends an escape sequence that a signal cut short.
constexpr char kCancel = 0x18;

class TerminalConsole final : public Console {
 public:
  bool colour() const override;
  void bell() override;
  void present() override;
  // Appends what brings the terminal from what it shows to the screen as it stands.
  void compose(std::string& out);

  // After a resize nothing on the terminal can be trusted: the next present paints all.
  void repaint_all() { painted_valid_ = false; }
  // The terminal was given back and taken again: its attributes, cursor and screen are
  // unknown.
  void forget_terminal();
  bool too_small() const { return too_small_; }
  // Appends what gives the terminal's attributes and cursor back as the shell had them.
  void leave_attributes(std::string& out);

 private:
  void paint_cell(std::string& out, int column, int row, Cell cell, int width, int height);
  void put_glyph(std::string& out, Glyph glyph, int width, int height);
  void set_style(std::string& out, TerminalStyle wanted, bool line_drawing);
  void reset_style(std::string& out);
  void move_to(std::string& out, int row, int column);
  void wipe_screen(std::string& out);
  void set_visibility(std::string& out, int level);
  void show_cursor_look(std::string& out, CursorLook look);
  void show_size_notice(std::string& out, int width, int height);

  std::array<Cell, kColumns * kRows> painted_{};
  bool painted_valid_ = false;
  bool too_small_ = false;
  std::optional<CursorLook> shown_look_;
  // What the terminal is known to be doing; unknown after it was given away.
  std::optional<TerminalStyle> shown_style_;
  bool line_drawing_on_ = false;
  int visibility_ = -1;  // 0 hidden, 1 normal, 2 very visible, -1 not known
  bool cursor_known_ = false;
  int cursor_row_ = 0;  // from 0, as the terminal counts
  int cursor_column_ = 0;
  // One screen's bytes, kept between presents so that its room is made once.
  std::string out_;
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

// Bytes prepared while the terminal is set up, for a signal handler to write as they are.
struct Sequence {
  std::array<char, kSequenceBytes> bytes{};
  std::size_t length = 0;
};

struct TerminalState {
  // Set up and not yet stopped: the backends may use ncurses.
  bool active = false;
  // The terminal is in the program's hands (raw keys, the program's screen); a signal that
  // ends or suspends the program gives it back first.
  volatile std::sig_atomic_t shown = 0;
  // The terminal was given back and taken again while the program was suspended: the next
  // present sets the terminal up afresh and paints everything.
  volatile std::sig_atomic_t resumed = 0;
  SCREEN* screen = nullptr;
  FILE* tty = nullptr;
  int tty_fd = -1;
  // A byte written here by a handler wakes the wait for a key, so that the screen comes
  // back at once after a suspension.
  int wake_read = -1;
  int wake_write = -1;
  bool utf8 = false;
  bool alternate_screen = false;
  ColourSupport support = ColourSupport::kMonochrome;
  // The terminal's cursor-style sequences (DECSCUSR), when it has them.
  const char* set_cursor_style = nullptr;
  const char* reset_cursor_style = nullptr;
  const char* place_cursor = nullptr;
  // The window keys are read through: a pad, which reading never refreshes, so that ncurses
  // sends nothing of its own to the screen the console paints.
  WINDOW* keys = nullptr;
  // The description's sequences the console paints with, looked up once.
  struct {
    const char* clear = nullptr;
    const char* bell = nullptr;
    const char* flash = nullptr;   // for a terminal without a bell
    const char* normal = nullptr;  // sgr0
    const char* bold = nullptr;
    const char* reverse = nullptr;
    const char* blink = nullptr;
    const char* foreground = nullptr;  // setaf, or setf with its own colour numbers
    const char* background = nullptr;
    bool ansi_colours = true;
    const char* default_colours = nullptr;  // op
    const char* line_drawing_on = nullptr;
    const char* line_drawing_off = nullptr;
    const char* enable_line_drawing = nullptr;  // enacs
    const char* scroll_region = nullptr;        // csr
    const char* hide_cursor = nullptr;
    const char* normal_cursor = nullptr;
    const char* very_visible_cursor = nullptr;
    const char* margins_on = nullptr;
    const char* margins_off = nullptr;
    const char* keypad_off = nullptr;
    const char* leave_alternate = nullptr;
    // Writing the last column of the last row scrolls the screen.
    bool last_cell_scrolls = false;
    // The cursor cannot be moved safely with attributes on (no msgr).
    bool moves_in_plain = false;
    int no_colour_video = 0;
    // The terminal's byte for each line-drawing character, drawn in its alternate set; 0
    // where it has none and a plain character stands in.
    std::array<char, 128> line_drawing{};
  } paint;
  // The terminal modes as the shell left them, and as the program runs; read once each, so
  // that no signal, however many arrive, can make either of them the other.
  termios shell_modes{};
  termios program_modes{};
  // Gives the terminal back: attributes, keypad, cursor, and the shell's screen (or, with
  // no alternate screen, a cleared one).
  Sequence leave;
  // Takes it again after a suspension: the program's screen (which keeps the cursor where
  // the shell left it, for the end) and keypad; the console paints the rest.
  Sequence enter;
  Sequence* preparing = nullptr;  // where tputs appends while a sequence is made
  // Every signal the handlers below look after, blocked while the terminal is set up or
  // given back in the ordinary way.
  sigset_t handled{};
  std::array<struct sigaction, NSIG> previous_crash_actions{};
  TerminalConsole console;
  TerminalKeyboard keyboard;
};
TerminalState state;

const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// The sequences of one screen are gathered here by tputs, which pads and expands them.
std::string* gathering = nullptr;

int gather(int c) {
  gathering->push_back(static_cast<char>(c));
  return c;
}

void put(std::string& out, const char* sequence) {
  if (sequence == nullptr) return;
  gathering = &out;
  tputs(sequence, 1, gather);
  gathering = nullptr;
}

void write_all(int fd, const char* bytes, std::size_t count);

// The byte of the vt100 alternate set for each line-drawing character, which acsc maps to
// the terminal's own.
char alternate_byte(LineDrawing drawing) {
  switch (drawing) {
    case LineDrawing::kUpperLeft: return 'l';
    case LineDrawing::kUpperRight: return 'k';
    case LineDrawing::kLowerLeft: return 'm';
    case LineDrawing::kLowerRight: return 'j';
    case LineDrawing::kHorizontal: return 'q';
    case LineDrawing::kVertical: return 'x';
    case LineDrawing::kLeftTee: return 't';
    case LineDrawing::kRightTee: return 'u';
    case LineDrawing::kTopTee: return 'w';
    case LineDrawing::kBottomTee: return 'v';
    case LineDrawing::kCross: return 'n';
    case LineDrawing::kNone: break;
  }
  return '?';
}

// The terminal's byte for a line-drawing character in its alternate set; 0 when it has none.
char terminal_line_byte(LineDrawing drawing) {
  return state.paint.line_drawing[static_cast<unsigned char>(alternate_byte(drawing))];
}

// What stands in for a line-drawing character the terminal cannot draw, as ncurses has it.
char plain_stand_in(LineDrawing drawing) {
  switch (drawing) {
    case LineDrawing::kHorizontal: return '-';
    case LineDrawing::kVertical: return '|';
    case LineDrawing::kNone: return '?';
    default: return '+';
  }
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// setf and setb count colours as the PC did (blue 1, red 4), setaf and setab as ANSI does.
int colour_number(int colour) {
  if (state.paint.ansi_colours) return colour;
  return terminal_colour(colour & 7) | (colour & 8);
}

bool TerminalConsole::colour() const { return state.support != ColourSupport::kMonochrome; }

// Not through ncurses: its beep may set the colours it believes the terminal to have, which
// are not those the console left there.
void TerminalConsole::bell() {
  if (!state.active) return;
  std::string out;
  put(out, state.paint.bell != nullptr ? state.paint.bell : state.paint.flash);
  write_all(state.tty_fd, out.data(), out.size());
}

void TerminalConsole::forget_terminal() {
  painted_valid_ = false;
  shown_look_.reset();
  shown_style_.reset();
  line_drawing_on_ = false;
  visibility_ = -1;
  cursor_known_ = false;
}

void TerminalConsole::reset_style(std::string& out) {
  if (line_drawing_on_) put(out, state.paint.line_drawing_off);
  line_drawing_on_ = false;
  put(out, state.paint.normal);
  if (colour()) put(out, state.paint.default_colours);
  shown_style_ = TerminalStyle{};
}

void TerminalConsole::set_style(std::string& out, TerminalStyle wanted, bool line_drawing) {
  const auto& paint = state.paint;
  // Attributes the terminal cannot show together with colours are left out, as ncurses does.
  if (colour() && wanted.pair != 0 && paint.no_colour_video != 0) {
    if ((paint.no_colour_video & 4) != 0) wanted.reverse = false;
    if ((paint.no_colour_video & 8) != 0) wanted.blink = false;
    if ((paint.no_colour_video & 32) != 0) wanted.bold = false;
  }
  if (shown_style_ && *shown_style_ == wanted && line_drawing_on_ == line_drawing) return;
  // Only sgr0 turns an attribute off, and it may take the alternate set and the colours
  // with it on some terminals: after it everything is set again.
  const bool reset = !shown_style_ || (shown_style_->bold && !wanted.bold) ||
                     (shown_style_->reverse && !wanted.reverse) || (shown_style_->blink && !wanted.blink);
  if (line_drawing_on_ && (reset || !line_drawing)) {
    put(out, paint.line_drawing_off);
    line_drawing_on_ = false;
  }
  TerminalStyle shown = reset ? TerminalStyle{} : *shown_style_;
  if (reset) put(out, paint.normal);
  if (wanted.bold && !shown.bold) put(out, paint.bold);
  if (wanted.reverse && !shown.reverse) put(out, paint.reverse);
  if (wanted.blink && !shown.blink) put(out, paint.blink);
  if (colour() && (reset || shown.pair != wanted.pair)) {
    if (wanted.pair == 0) {
      put(out, paint.default_colours);
    } else {
      if (paint.foreground != nullptr) put(out, tiparm(paint.foreground, colour_number(wanted.foreground)));
      if (paint.background != nullptr) put(out, tiparm(paint.background, colour_number(wanted.background)));
    }
  }
  if (line_drawing && !line_drawing_on_) {
    put(out, paint.line_drawing_on);
    line_drawing_on_ = true;
  }
  shown_style_ = wanted;
}

void TerminalConsole::move_to(std::string& out, int row, int column) {
  if (cursor_known_ && cursor_row_ == row && cursor_column_ == column) return;
  if (state.paint.moves_in_plain && shown_style_ &&
      (shown_style_->bold || shown_style_->reverse || shown_style_->blink || line_drawing_on_)) {
    reset_style(out);
  }
  put(out, tiparm(state.place_cursor, row, column));
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_column_ = column;
}

void TerminalConsole::wipe_screen(std::string& out) {
  reset_style(out);
  if (state.paint.clear == nullptr) {
    // Every cell of the screen is painted anyway; only a larger window keeps old text
    // beside it.
    cursor_known_ = false;
    return;
  }
  put(out, state.paint.clear);
  cursor_known_ = true;
  cursor_row_ = 0;
  cursor_column_ = 0;
}

// Draws one glyph at the cursor with the style already set. On a terminal whose last cell
// scrolls the screen, that cell is written with the margins off, or left alone.
void TerminalConsole::put_glyph(std::string& out, Glyph glyph, int width, int height) {
  const bool last_cell = cursor_row_ == height - 1 && cursor_column_ == width - 1;
  const bool margins = last_cell && state.paint.last_cell_scrolls;
  if (margins) {
    if (state.paint.margins_off == nullptr) return;
    put(out, state.paint.margins_off);
  }
  if (glyph.line_drawing != LineDrawing::kNone) {
    const char drawn = terminal_line_byte(glyph.line_drawing);
    out.push_back(drawn != 0 ? drawn : plain_stand_in(glyph.line_drawing));
  } else if (state.utf8) {
    append_utf8(out, glyph.code_point);
    // A glyph the terminal may not take as one column leaves the cursor in doubt.
    if (glyph.code_point >= 0x80 && wcwidth(static_cast<wchar_t>(glyph.code_point)) != 1) cursor_known_ = false;
  } else {
    out.push_back(static_cast<char>(glyph.code_point));
  }
  if (margins) put(out, state.paint.margins_on);
  // At the right margin the terminal may wait to wrap or may have wrapped: the next cell is
  // placed afresh.
  ++cursor_column_;
  if (cursor_column_ >= width || margins) cursor_known_ = false;
}

void TerminalConsole::paint_cell(std::string& out, int column, int row, Cell cell, int width, int height) {
  const TerminalStyle style = style_for(cell.attribute, state.support);
  const Glyph glyph = glyph_for(cell.character, state.utf8);
  const bool line_drawing = glyph.line_drawing != LineDrawing::kNone && terminal_line_byte(glyph.line_drawing) != 0;
  move_to(out, row - 1, column - 1);
  set_style(out, style, line_drawing);
  put_glyph(out, glyph, width, height);
}

void TerminalConsole::set_visibility(std::string& out, int level) {
  if (visibility_ == level) return;
  const char* sequence = level == 0   ? state.paint.hide_cursor
                         : level == 1 ? state.paint.normal_cursor
                                      : state.paint.very_visible_cursor;
  if (sequence == nullptr) return;
  put(out, sequence);
  visibility_ = level;
}

void TerminalConsole::show_cursor_look(std::string& out, CursorLook look) {
  if (shown_look_ == look) return;
  shown_look_ = look;
  if (look == CursorLook::kHidden) {
    set_visibility(out, 0);
    return;
  }
  if (state.set_cursor_style != nullptr) {
    // 4 is a steady underline, 2 a steady block.
    set_visibility(out, 1);
    put(out, tiparm(state.set_cursor_style, look == CursorLook::kUnderline ? 4 : 2));
  } else {
    set_visibility(out, look == CursorLook::kUnderline ? 1 : 2);
  }
}

void TerminalConsole::show_size_notice(std::string& out, int width, int height) {
  wipe_screen(out);
  // Broken at blanks to the window's width, so that a narrow window shows it whole.
  width = std::max(width, 1);
  const std::string_view notice = kSizeNotice;
  int row = 0;
  std::size_t start = 0;
  while (start < notice.size() && row < height) {
    std::size_t end = notice.size();
    if (end - start > static_cast<std::size_t>(width)) {
      end = notice.rfind(' ', start + static_cast<std::size_t>(width));
      if (end == std::string_view::npos || end <= start) end = start + static_cast<std::size_t>(width);
    }
    move_to(out, row++, 0);
    for (std::size_t at = start; at < end; ++at) {
      put_glyph(out, Glyph{static_cast<char32_t>(notice[at]), LineDrawing::kNone}, width, height);
    }
    start = end;
    while (start < notice.size() && notice[start] == ' ') ++start;
  }
  show_cursor_look(out, CursorLook::kHidden);
}

void TerminalConsole::leave_attributes(std::string& out) {
  reset_style(out);
  put(out, state.reset_cursor_style);
  if (visibility_ != -1 && visibility_ != 1) set_visibility(out, 1);
}

void TerminalConsole::compose(std::string& out) {
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  if (state.resumed) {
    // A handler gave the terminal back and took it again: what it shows is not known, and
    // whoever had it meanwhile may have changed its character sets and scrolling region.
    state.resumed = 0;
    forget_terminal();
    put(out, state.paint.enable_line_drawing);
    if (state.paint.scroll_region != nullptr) put(out, tiparm(state.paint.scroll_region, 0, height - 1));
  }
  too_small_ = width < kColumns || height < kRows;
  if (too_small_) {
    // The cells stay in memory; they come back whole when the window is large enough.
    painted_valid_ = false;
    show_size_notice(out, width, height);
    return;
  }
  if (!painted_valid_) wipe_screen(out);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell now = cell(column, row);
      Cell& shown = painted_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
      if (painted_valid_ && shown == now) continue;
      paint_cell(out, column, row, now, width, height);
      shown = now;
    }
  }
  painted_valid_ = true;
  move_to(out, cursor_row() - 1, cursor_column() - 1);
  show_cursor_look(out, cursor_look(cursor_shape()));
}

void TerminalConsole::present() {
  if (!state.active) return;
  out_.clear();
  compose(out_);
  // The whole screen goes to the terminal in one write, so that it never shows half a change.
  write_all(state.tty_fd, out_.data(), out_.size());
}

[[noreturn]] void give_up_lost_terminal() {
  stop_terminal();
  std::fputs("quaridex: the terminal has gone away\n", stderr);
  std::exit(1);
}

// Waits until the terminal has something to read or a handler has woken the program;
// returns at once on a signal. A terminal that has hung up or closed ends the program: a
// wait on it would end at once for ever.
void wait_for_terminal() {
  pollfd watch[2] = {{state.tty_fd, POLLIN, 0}, {state.wake_read, POLLIN, 0}};
  if (poll(watch, 2, -1) <= 0) return;
  if ((watch[1].revents & POLLIN) != 0) {
    char drained[64];
    while (read(state.wake_read, drained, sizeof drained) > 0) {
    }
  }
  if ((watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) give_up_lost_terminal();
}

KeyStroke TerminalKeyboard::rest_of_escape() {
  // ncurses has waited for a key it knows; whatever follows at once is one key it does not
  // know, and it is taken whole so that none of its bytes reaches the program as a key.
  wtimeout(state.keys, 0);
  std::string sequence;
  while (!escape_sequence_complete(sequence)) {
    wint_t next = 0;
    const int result = wget_wch(state.keys, &next);
    if (result == ERR) {
      if (sequence.empty()) return kEscKey;
      break;  // a sequence cut short is still one key
    }
    if (result == KEY_CODE_YES) {
      if (next == KEY_RESIZE) state.console.repaint_all();
      return sequence.empty() && next == KEY_RESIZE ? kEscKey : kUnknownKey;
    }
    sequence += static_cast<char>(next < 0x80 ? next : '?');
    wtimeout(state.keys, kEscapeDelayMs);
  }
  return kUnknownKey;
}

std::optional<KeyStroke> TerminalKeyboard::next_key(bool wait) {
  for (;;) {
    state.console.present();
    // What ncurses holds or the terminal has sent is taken without waiting; the wait itself
    // watches the terminal and the wake-up of a handler together.
    wtimeout(state.keys, 0);
    wint_t received = 0;
    const int result = wget_wch(state.keys, &received);
    if (result == ERR) {
      if (!wait) return std::nullopt;
      wait_for_terminal();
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

// --- signals ---
// The handlers use only what is safe in a handler: write(2) of the prepared sequences,
// tcsetattr with the modes read at set-up, sigaction, sigprocmask and raise.

void write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void set_modes(const termios& modes) {
  while (tcsetattr(state.tty_fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

// Gives the terminal back from a handler, once: the prepared sequence, then the shell's modes.
void leave_from_handler() {
  if (!state.shown) return;
  state.shown = 0;
  write_all(state.tty_fd, state.leave.bytes.data(), state.leave.length);
  set_modes(state.shell_modes);
}

// Takes the terminal again after a suspension: the program's modes at once, so that no key
// echoes, and its screen; the wait for a key wakes and has ncurses paint it all.
void enter_from_handler() {
  set_modes(state.program_modes);
  write_all(state.tty_fd, state.enter.bytes.data(), state.enter.length);
  state.resumed = 1;
  state.shown = 1;
  const char wake = 1;
  (void)!write(state.wake_write, &wake, 1);
}

void set_action(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = state.handled;
  sigaction(signal_number, &action, nullptr);
}

void set_blocked(int how, int signal_number) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  sigprocmask(how, &one, nullptr);
}

// Ends the process by `signal_number` with its default action.
[[noreturn]] void end_by(int signal_number) {
  set_action(signal_number, SIG_DFL);
  raise(signal_number);
  set_blocked(SIG_UNBLOCK, signal_number);
  _exit(128 + signal_number);  // only if the default action let the process live
}

extern "C" void on_ending_signal(int signal_number) {
  leave_from_handler();
  end_by(signal_number);
}

// SIGTSTP from another process (Ctrl-Z is a key here): the terminal is given back, the
// process stops, and when it is continued the terminal is taken again.
extern "C" void on_stop_signal(int signal_number) {
  const int saved_errno = errno;
  const bool was_shown = state.shown != 0;
  leave_from_handler();
  set_action(signal_number, SIG_DFL);
  raise(signal_number);
  set_blocked(SIG_UNBLOCK, signal_number);
  // Continued. A stop signal that comes now waits until the handler is back in place.
  set_blocked(SIG_BLOCK, signal_number);
  set_action(signal_number, on_stop_signal);
  if (was_shown) enter_from_handler();
  errno = saved_errno;
}

// A continue after a stop this program did not see coming (SIGSTOP, SIGTTIN): the shell
// may have had the terminal meanwhile, so it is taken again. After a stop of its own the
// stop handler does that, and the terminal is not in the program's hands here.
extern "C" void on_continue_signal(int /*signal_number*/) {
  const int saved_errno = errno;
  if (state.shown) enter_from_handler();
  errno = saved_errno;
}

extern "C" void on_crash_signal(int signal_number, siginfo_t* info, void* /*context*/) {
  leave_from_handler();
  sigaction(signal_number, &state.previous_crash_actions[static_cast<std::size_t>(signal_number)], nullptr);
  // A fault returns to the faulting instruction, which faults again into the handler before
  // ours with its own details; a signal that was sent is sent again.
  const bool sent = info == nullptr || info->si_code <= 0 || signal_number == SIGABRT;
  if (sent) raise(signal_number);
}

// The signals that end the process by default: the list above and the real-time ones.
std::vector<int> ending_signals() {
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) signals.push_back(n);
  return signals;
}

bool ignored_from_the_start(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Installs the handlers, leaving a signal that the program was started with ignored as it
// is (nohup, a shell that ignores SIGINT for a background job). REQUIRES: the signals in
// `state.handled` are blocked.
void install_signal_handlers(const std::vector<int>& ending) {
  for (int signal_number : ending) {
    if (!ignored_from_the_start(signal_number)) set_action(signal_number, on_ending_signal);
  }
  if (!ignored_from_the_start(SIGTSTP)) set_action(SIGTSTP, on_stop_signal);
  set_action(SIGCONT, on_continue_signal);

  struct sigaction crash {};
  crash.sa_sigaction = on_crash_signal;
  crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&crash.sa_mask);
  for (int signal_number : kCrashSignals) {
    sigaction(signal_number, &crash, &state.previous_crash_actions[static_cast<std::size_t>(signal_number)]);
  }
}

// Keys reach the program as they are typed, without echo. Ctrl-C stays the break key (a
// signal); Ctrl-Z, Ctrl-S, Ctrl-Q and Ctrl-V are handed over as bytes instead of suspending
// the program, stopping the output or quoting the next key.
void set_key_modes() {
  cbreak();
  noecho();
  nonl();
  intrflush(state.keys, FALSE);
  keypad(state.keys, TRUE);
  meta(state.keys, TRUE);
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

void look_up_paint_sequences() {
  auto& paint = state.paint;
  paint.clear = capability("clear");
  paint.bell = capability("bel");
  paint.flash = capability("flash");
  paint.normal = capability("sgr0");
  paint.bold = capability("bold");
  paint.reverse = capability("rev");
  paint.blink = capability("blink");
  paint.foreground = capability("setaf");
  paint.background = capability("setab");
  paint.ansi_colours = paint.foreground != nullptr;
  if (!paint.ansi_colours) {
    paint.foreground = capability("setf");
    paint.background = capability("setb");
  }
  paint.default_colours = capability("op");
  paint.line_drawing_on = capability("smacs");
  paint.enable_line_drawing = capability("enacs");
  paint.scroll_region = capability("csr");
  paint.line_drawing_off = capability("rmacs");
  paint.hide_cursor = capability("civis");
  paint.normal_cursor = capability("cnorm");
  paint.very_visible_cursor = capability("cvvis");
  paint.margins_on = capability("smam");
  paint.margins_off = capability("rmam");
  paint.keypad_off = capability("rmkx");
  paint.leave_alternate = capability("rmcup");
  paint.last_cell_scrolls = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  paint.moves_in_plain = tigetflag("msgr") <= 0;
  paint.no_colour_video = std::max(tigetnum("ncv"), 0);
  paint.line_drawing.fill(0);
  // acsc pairs the vt100 byte of each line-drawing character with the terminal's own.
  const char* pairs = capability("acsc");
  if (pairs != nullptr && paint.line_drawing_on != nullptr) {
    for (std::size_t i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2) {
      const auto vt100 = static_cast<unsigned char>(pairs[i]);
      if (vt100 < paint.line_drawing.size()) paint.line_drawing[vt100] = pairs[i + 1];
    }
  }
}

int append_to_sequence(int c) {
  Sequence& sequence = *state.preparing;
  if (sequence.length < sequence.bytes.size()) sequence.bytes[sequence.length++] = static_cast<char>(c);
  return c;
}

void append(Sequence& sequence, const char* value) {
  if (value == nullptr) return;
  state.preparing = &sequence;
  tputs(value, 1, append_to_sequence);
  state.preparing = nullptr;
}

// What a handler writes to give the terminal back and to take it again, made once while the
// description is at hand. Leaving begins with a cancel, which ends an escape sequence that
// the signal cut short.
void prepare_sequences() {
  state.enter.length = 0;
  append(state.enter, capability("smcup"));
  append(state.enter, capability("smkx"));

  Sequence& leave = state.leave;
  leave.length = 0;
  leave.bytes[leave.length++] = kCancel;
  append(leave, capability("op"));
  append(leave, capability("sgr0"));
  append(leave, capability("rmkx"));
  append(leave, capability("cnorm"));
  append(leave, state.reset_cursor_style);
  // The shell's own screen comes back; without an alternate screen the program's would stay
  // under the prompt, so it is cleared.
  append(leave, state.alternate_screen ? capability("rmcup") : capability("clear"));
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
  state.tty_fd = fileno(state.tty);
  const auto refuse = [&error](const std::string& reason) {
    error = reason;
    std::fclose(state.tty);
    state.tty = nullptr;
    state.tty_fd = -1;
    return false;
  };
  const char* type = std::getenv("TERM");
  if (type == nullptr || type[0] == '\0') return refuse("no terminal type (TERM is not set)");
  // The description is looked up on its own first, before anything reaches the screen: a
  // newterm that fails keeps memory, and a terminal that cannot place the cursor could only
  // show the screens as a stream of lines.
  int lookup = 0;
  if (setupterm(type, state.tty_fd, &lookup) != OK) {
    return refuse(std::string("the terminal type ") + type + " cannot be used");
  }
  const bool places_cursor = capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!places_cursor) return refuse(std::string("terminal type '") + type + "' cannot place the cursor");

  tcgetattr(state.tty_fd, &state.shell_modes);
  int wake[2] = {-1, -1};
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    state.wake_read = wake[0];
    state.wake_write = wake[1];
  }

  // The handlers are in place before ncurses starts, so that it installs none of its own for
  // these signals; none of them is taken until the terminal is wholly set up.
  const std::vector<int> ending = ending_signals();
  sigemptyset(&state.handled);
  for (int signal_number : ending) sigaddset(&state.handled, signal_number);
  sigaddset(&state.handled, SIGTSTP);
  sigaddset(&state.handled, SIGCONT);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &state.handled, &before);
  install_signal_handlers(ending);

  state.screen = newterm(nullptr, state.tty, state.tty);
  if (state.screen == nullptr) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return refuse(std::string("the terminal type ") + type + " cannot be used");
  }
  set_term(state.screen);
  state.keys = newpad(1, 1);
  if (state.keys == nullptr) {
    endwin();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return refuse(std::string("the terminal type ") + type + " cannot be used");
  }
  set_key_modes();
  set_colours();
  state.set_cursor_style = capability("Ss");
  state.reset_cursor_style = capability("Se");
  state.place_cursor = capability("cup");
  look_up_paint_sequences();
  state.alternate_screen = capability("smcup") != nullptr;
  prepare_sequences();
  tcgetattr(state.tty_fd, &state.program_modes);

  state.console.repaint_all();
  state.active = true;
  state.shown = 1;
  install_console(&state.console);
  install_keyboard(&state.keyboard);
  install_restore(stop_terminal);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return true;
}

void stop_terminal() {
  if (!state.active) return;
  sigset_t before;
  sigprocmask(SIG_BLOCK, &state.handled, &before);
  state.active = false;
  // ncurses is not asked to end: it has painted nothing, and its own ending would be
  // writes of its own. The screen as the program left it is painted first: on a terminal without an alternate
  // screen it is what stays, the cleared screen of a normal end included. Then what ncurses
  // would send to end, made here so that it all goes out in one write: plain attributes,
  // the normal cursor, the keypad as it was, then the shell's screen with the cursor at its
  // bottom left. Without an alternate screen the picture stays and the cursor goes where
  // the program had it, the top left of a cleared screen.
  std::string out;
  state.console.compose(out);
  state.console.leave_attributes(out);
  put(out, state.paint.keypad_off);
  int height = 0;
  int width = 0;
  getmaxyx(stdscr, height, width);
  if (state.alternate_screen) {
    put(out, tiparm(state.place_cursor, height - 1, 0));
    put(out, state.paint.leave_alternate);
    out.push_back('\r');
  } else {
    put(out, tiparm(state.place_cursor, state.console.cursor_row() - 1, state.console.cursor_column() - 1));
  }
  write_all(state.tty_fd, out.data(), out.size());
  set_modes(state.shell_modes);
  state.shown = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace quaridex::platform::terminal
