#include "console/text_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "posix/write_all.h"

namespace plixen {
namespace {

// Plain text for a redirected standard output is written in pieces of about
// this size, so a long listing to a file does not pile up in memory.
constexpr std::size_t plain_flush_size = 1 << 16;

// What the signal handlers need lives here, outside the console object,
// in forms they may touch: the terminal modes and sig_atomic_t flags.
struct termios saved_termios;
struct termios raw_termios;
volatile std::sig_atomic_t keyboard_raw = 0;   // stdin is in raw mode and must be given back
volatile std::sig_atomic_t screen_taken = 0;   // stdout is a terminal whose cursor we hid
volatile std::sig_atomic_t continued = 0;      // resumed after a stop: repaint
volatile std::sig_atomic_t resized = 0;        // the terminal changed size: repaint

// Other terminal devices set raw for the run (a serial printer), put back
// together with the keyboard. A slot is in use while its fd is not -1; the
// modes are complete before the fd is published.
struct GuardedPort {
  volatile std::sig_atomic_t fd = -1;
  struct termios modes {};
};
GuardedPort guarded_ports[4];

constexpr char emergency_reset[] = "\x1b[0m\x1b[?25h";
// The line-drawing set's off switch, sent first in case a signal cut a
// render short inside the set; empty unless the glyphs use the set.
char line_drawing_off[32];
volatile std::sig_atomic_t line_drawing_off_size = 0;
constexpr char hide_cursor[] = "\x1b[?25l";

// Every signal whose default action ends the process, the crash signals
// (which leave a core dump) among them, plus the real-time signals added at
// start. SIGKILL cannot be caught.
constexpr int terminating_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The job-control and resize signals the console follows.
constexpr int screen_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What each signal did before the console started, for those it took.
struct sigaction old_actions[NSIG];
bool taken[NSIG];

// Only async-signal-safe calls from here on, up to the handlers'
// installation.

// Writes what the terminal takes now, a byte at a time, and drops the rest:
// a terminal that takes no output (a stalled connection, output paused)
// must not keep a dying program alive. poll says whether a byte fits, and
// one byte that fits never makes the blocking write wait. The sequences
// written here hold no line feed, the one byte the terminal may double.
void write_without_waiting(const char* bytes, std::size_t size) {
  while (size > 0) {
    struct pollfd room {
      STDOUT_FILENO, POLLOUT, 0
    };
    if (::poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) {
      return;
    }
    const ssize_t n = ::write(STDOUT_FILENO, bytes, 1);
    if (n != 1) {
      return;
    }
    ++bytes;
    --size;
  }
}

void restore_guarded_ports() {
  for (const GuardedPort& port : guarded_ports) {
    const int fd = port.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (fd >= 0) {
      ::tcsetattr(fd, TCSANOW, &port.modes);
    }
  }
}

// The modes go back first, as that never waits on a terminal. Then the
// colours and the cursor; a terminal with no room left for them takes no
// output at all (a stalled connection), so what it has not taken is
// discarded first.
void restore_in_handler() {
  const int saved_errno = errno;
  if (keyboard_raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  }
  restore_guarded_ports();
  if (screen_taken) {
    struct pollfd room {
      STDOUT_FILENO, POLLOUT, 0
    };
    if (::poll(&room, 1, 0) == 0) {
      ::tcflush(STDOUT_FILENO, TCOFLUSH);
    }
    write_without_waiting(line_drawing_off, static_cast<std::size_t>(line_drawing_off_size));
    write_without_waiting(emergency_reset, sizeof emergency_reset - 1);
  }
  errno = saved_errno;
}

// Termination: give the terminal back, then die of the same signal, so the
// parent sees how the program ended. The signal stays blocked until the
// handler returns, and then the default action runs; a crash signal thus
// takes its core dump where the fault was.
void on_terminating_signal(int sig) {
  restore_in_handler();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

// A write to a pipe or socket whose reader has gone raises SIGPIPE in the
// writer itself, as if it had sent it; that write fails with EPIPE, and the
// code that made it decides what the failure means (the printer's is not
// standard output's). A SIGPIPE sent from outside ends the program.
void on_pipe_signal(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid()) {
    return;
  }
  on_terminating_signal(sig);
}

// A stop request: the shell gets its terminal back in its own modes while
// the program is stopped.
void on_stop_signal(int) {
  restore_in_handler();
  ::raise(SIGSTOP);
}

void on_continue_signal(int) {
  const int saved_errno = errno;
  if (keyboard_raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
  }
  if (screen_taken) {
    write_without_waiting(hide_cursor, sizeof hide_cursor - 1);
  }
  continued = 1;
  errno = saved_errno;
}

void on_resize_signal(int) { resized = 1; }

// Calls f for every signal that ends the process by default.
template <typename F>
void for_each_ending_signal(F f) {
  for (const int sig : terminating_signals) {
    f(sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    f(sig);
  }
}

struct sigaction handler_action(void (*handler)(int), const sigset_t& mask) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = mask;
  // No SA_RESTART: a blocking read returns, so a repaint can follow a resume.
  action.sa_flags = 0;
  return action;
}

void take(int sig, const struct sigaction& action) {
  ::sigaction(sig, nullptr, &old_actions[sig]);
  // A signal ignored by whoever started us (nohup, a shell without job
  // control) stays ignored.
  if (old_actions[sig].sa_handler == SIG_IGN) {
    return;
  }
  taken[sig] = true;
  ::sigaction(sig, &action, nullptr);
}

void install_signal_handlers() {
  // One handler at a time: a continue must not re-apply raw mode in the
  // middle of a restore before dying.
  sigset_t mask;
  sigemptyset(&mask);
  for_each_ending_signal([&](int sig) { sigaddset(&mask, sig); });
  for (const int sig : screen_signals) {
    sigaddset(&mask, sig);
  }
  // Giving the terminal back from the background (a job put there after a
  // stop) would stop the program again for touching the terminal, for
  // ever; held off, SIGTTOU lets the restore through. Taking the terminal
  // on a resume must stop there instead, so only the restoring handlers
  // hold it off.
  sigset_t restoring = mask;
  sigaddset(&restoring, SIGTTOU);

  for_each_ending_signal([&](int sig) {
    if (sig == SIGPIPE) {
      struct sigaction action {};
      action.sa_sigaction = on_pipe_signal;
      action.sa_mask = restoring;
      action.sa_flags = SA_SIGINFO;
      take(sig, action);
    } else {
      take(sig, handler_action(on_terminating_signal, restoring));
    }
  });
  take(SIGTSTP, handler_action(on_stop_signal, restoring));
  take(SIGCONT, handler_action(on_continue_signal, mask));
  take(SIGWINCH, handler_action(on_resize_signal, mask));
}

void restore_signal_handlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (taken[sig]) {
      ::sigaction(sig, &old_actions[sig], nullptr);
      taken[sig] = false;
    }
  }
}

// Raw input: every key arrives as bytes at once, unechoed. Ctrl+C, Ctrl+Z
// and Ctrl+Backslash are characters, not signals; Ctrl+S and Ctrl+Q are not flow
// control; Enter stays 13; a line break condition reads as nothing. Output
// settings are left as they are. With the interrupt keys as signals, the
// terminal keeps its own interrupt and quit keys, but Ctrl+Z still stops
// nothing: a print suspended and forgotten would hold the printer.
struct termios make_raw(struct termios t, InterruptKeys interrupt_keys) {
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  if (interrupt_keys == InterruptKeys::characters) {
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  } else {
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  t.c_iflag |= IGNBRK;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// The terminal on standard output: to what terminfo says of it, its size,
// and what the line discipline does to a line feed (CR and LF are used for
// cursor moves only where their effect is known).
TerminalCapabilities terminal_capabilities(TerminalCapabilities terminal) {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.rows = size.ws_row;
    terminal.cols = size.ws_col;
  }
  struct termios modes {};
  if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    const tcflag_t line_end = modes.c_oflag & (ONLCR | OCRNL | ONOCR | ONLRET);
    if ((modes.c_oflag & OPOST) == 0 || line_end == 0) {
      terminal.line_feed = LineFeed::as_is;
    } else if (line_end == ONLCR) {
      terminal.line_feed = LineFeed::crlf;
    }
  }
  return terminal;
}

Millis now_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool is_plain_special(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Whether eight bytes hold one below 14: the borrow of subtracting 14 from
// such a byte reaches its top bit, and no byte from 14 up sets it so.
bool word_has_low_byte(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t top_bits = ones * 0x80;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - ones * 14) & ~word & top_bits) != 0;
}

// Whether text may hold one of codes 0, 10 and 13. Listing text seldom
// holds any byte below 14, so that is looked for eight bytes at a time; the
// last word overlaps the one before it rather than leave a tail.
bool may_hold_plain_special(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 8) {
    return std::any_of(text.begin(), text.end(), is_plain_special);
  }
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (word_has_low_byte(text.data() + i)) {
      return true;
    }
  }
  return word_has_low_byte(text.data() + size - 8);
}

// Code 0 is dropped and codes 10 and 13 each become a CR LF line end; the
// text between them goes in one append.
void append_plain(std::string& out, std::string_view text) {
  if (!may_hold_plain_special(text)) {
    out.append(text);
    return;
  }
  const char* next = text.data();
  const char* const end = next + text.size();
  for (;;) {
    const char* const special = std::find_if(next, end, is_plain_special);
    out.append(next, static_cast<std::size_t>(special - next));
    if (special == end) {
      return;
    }
    if (*special != '\0') {
      out += "\r\n";
    }
    next = special + 1;
  }
}

}  // namespace

void guard_device_modes(int fd, const struct termios& modes) {
  GuardedPort* free_slot = nullptr;
  for (GuardedPort& port : guarded_ports) {
    if (port.fd == fd) {
      free_slot = &port;
      break;
    }
    if (port.fd < 0 && free_slot == nullptr) {
      free_slot = &port;
    }
  }
  if (free_slot == nullptr) {
    return;
  }
  // Out of use while its modes change, published once they are whole.
  free_slot->fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free_slot->modes = modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free_slot->fd = fd;
}

void release_device_modes(int fd) {
  for (GuardedPort& port : guarded_ports) {
    if (port.fd == fd) {
      port.fd = -1;
    }
  }
}

void end_by_signal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: every signal it is given ends a process
}

Millis esc_delay_from(const char* value) {
  if (value == nullptr || *value < '0' || *value > '9') {
    return default_esc_delay;
  }
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0') {
    return default_esc_delay;
  }
  constexpr long shortest = 5;  // shorter splits sequences that arrive in two reads
  constexpr long longest = 2000;
  if (errno == ERANGE) {
    return longest;
  }
  return std::clamp(ms, shortest, longest);
}

TextConsole::TextConsole() : decoder_(esc_delay_from(std::getenv("ESCDELAY"))) {}

// A safety net for an exit that skipped restore(); errors are no longer
// reported from here, the program is already ending.
TextConsole::~TextConsole() { end(false); }

TextConsole& TextConsole::instance() {
  static TextConsole console;
  return console;
}

void TextConsole::start(EndHandler on_input_end, OutputErrorHandler on_output_error,
                        InterruptKeys interrupt_keys, bool colour) {
  if (started_) {
    return;
  }
  on_input_end_ = on_input_end;
  on_output_error_ = on_output_error;
  stdin_tty_ = ::isatty(STDIN_FILENO) == 1;
  stdout_console_ = ::isatty(STDOUT_FILENO) == 1;
  terminal_ = stdout_console_ ? terminfo_capabilities(std::getenv("TERM"), STDOUT_FILENO)
                              : TerminalCapabilities{};
  if (!colour) {
    terminal_.colours = 0;
  }
  // A terminal that cannot move its cursor is written to as a file is.
  stdout_tty_ = stdout_console_ && terminal_.cursor_addressing;
  plain_only_ = !stdout_tty_;
  output_failed_ = false;
  continued = 0;
  resized = 0;

  install_signal_handlers();
  broken_pipe_quiet_ = taken[SIGPIPE];
  started_ = true;
  if (stdin_tty_ && ::tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
    raw_termios = make_raw(saved_termios, interrupt_keys);
    keyboard_raw = 1;
    // TCSANOW: keys typed before the start are kept.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
  }
  if (stdout_tty_) {
    glyphs_ = glyphs_for_locale(terminal_);
    line_drawing_off_size = 0;
    const std::string& off = terminal_.line_drawing_off;
    if (glyphs_.uses_line_drawing() && off.size() <= sizeof line_drawing_off) {
      line_drawing_off_size =
          static_cast<std::sig_atomic_t>(off.copy(line_drawing_off, sizeof line_drawing_off));
    }
    writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
    out_ += writer_.begin();
    writer_begun_ = true;
    screen_taken = 1;
  }
}

void TextConsole::restore() { end(true); }

// The last output goes first, while the signal handlers still guard the
// terminal and SIGPIPE is still ignored (a closed pipe is reported, not
// fatal); then the keyboard mode and the signal dispositions go back.
void TextConsole::end(bool report_errors) {
  if (!started_) {
    if (report_errors) {
      flush();
    } else {
      write_out();
    }
    return;
  }
  take_signal_news();  // a resume not yet repainted is repainted in full now
  started_ = false;
  if (stdout_tty_) {
    out_ += writer_.finish(model_);
  }
  const bool written = write_out();
  const int write_errno = errno;
  screen_taken = 0;
  if (keyboard_raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    keyboard_raw = 0;
  }
  // Normally released by now; one still guarded belongs to an end that
  // could not close its device, and goes back here all the same.
  restore_guarded_ports();
  restore_signal_handlers();
  if (!written && report_errors && on_output_error_ != nullptr) {
    errno = write_errno;
    on_output_error_();
  }
}

void TextConsole::clear_screen() {
  if (!plain_only_) {
    model_.clear_screen();
  }
}

void TextConsole::set_colour(int foreground) {
  if (!plain_only_) {
    model_.set_colour(foreground);
  }
}

void TextConsole::set_colour(int foreground, int background) {
  if (!plain_only_) {
    model_.set_colour(foreground, background);
  }
}

void TextConsole::move_cursor(int row, int col) {
  if (!plain_only_) {
    model_.move_cursor(row, col);
  }
}

// With standard output redirected the screen model is left alone: only the
// writer reads it, and the writer never runs there.
void TextConsole::write_text(std::string_view text) {
  if (!plain_only_) {
    model_.write_text(text);
  }
  if (!stdout_tty_) {
    append_plain(out_, text);
    if (out_.size() >= plain_flush_size) {
      flush();
    }
  }
}

void TextConsole::new_line() {
  if (!plain_only_) {
    model_.new_line();
  }
  if (!stdout_tty_) {
    out_ += "\r\n";
  }
}

Key TextConsole::poll_key() {
  if (decoded_) {
    return std::exchange(decoded_, Key());
  }
  if (!stdin_tty_) {
    flush();
    return read_redirected_byte();
  }
  // Keys typed ahead go out at once: without drawing the screen (it is
  // drawn once none is left, before the caller waits) and without reading
  // the clock (with nothing pending there is no pause to judge). Per key,
  // either cost more than the key itself, and a long unbracketed paste is
  // a key per byte. With a sequence half read, its rest may be waiting: it
  // is read before the pause is judged.
  if (!decoder_.deadline()) {
    if (const Key key = decoder_.next(Millis{0})) {
      return key;
    }
  }
  flush();
  read_keyboard();
  return decoder_.next(now_ms());
}

void TextConsole::wait_for_key() {
  flush();
  if (!stdin_tty_ || decoded_) {
    return;  // a redirected read waits by itself
  }
  const Millis now = now_ms();
  decoded_ = decoder_.next(now);
  if (decoded_) {
    return;
  }
  int timeout = -1;
  if (const auto deadline = decoder_.deadline()) {
    timeout = static_cast<int>(std::clamp<Millis>(*deadline - now, 0, INT_MAX));
  }
  // A resume or a resize just returns; the caller polls again and repaints.
  sleep_until(true, timeout);
}

void TextConsole::discard_typeahead() {
  if (!stdin_tty_) {
    return;
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  decoded_ = Key();
}

void TextConsole::pause(int milliseconds) {
  flush();
  const Millis end = now_ms() + milliseconds;
  for (Millis left = milliseconds; left > 0; left = end - now_ms()) {
    sleep_until(false, static_cast<int>(left));
    flush();  // a resume in the middle repaints at once
  }
}

void TextConsole::flush() {
  take_signal_news();
  if (stdout_tty_ && writer_begun_) {
    if (started_) {
      writer_.render(model_, out_);
    } else {
      // Written after the end: shown, then the colours reset once more.
      std::string late;
      writer_.render(model_, late);
      if (!late.empty()) {
        out_ += late;
        out_ += "\x1b[0m";
      }
    }
  }
  if (!write_out() && on_output_error_ != nullptr) {
    on_output_error_();
  }
}

void TextConsole::take_signal_news() {
  if (!stdout_tty_ || !started_) {
    continued = 0;
    resized = 0;
    return;
  }
  if (resized) {
    resized = 0;
    writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
    writer_.invalidate();
  }
  if (continued) {
    continued = 0;
    writer_.invalidate();
  }
}

// Writes out everything buffered. After one failure stdout is given up:
// later output is dropped and the failure is reported once.
bool TextConsole::write_out() {
  if (output_failed_) {
    out_.clear();
    return true;
  }
  const int error = write_all(STDOUT_FILENO, out_);
  out_.clear();
  if (error != 0) {
    output_failed_ = true;
    errno = error;
    return false;
  }
  return true;
}

// Takes whatever the keyboard has sent, without waiting. The descriptor
// stays blocking (it is shared with the shell): poll says when a read
// cannot block.
void TextConsole::read_keyboard() {
  for (;;) {
    struct pollfd input {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    unsigned char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      const Millis now = now_ms();
      for (ssize_t i = 0; i < n; ++i) {
        decoder_.feed(bytes[i], now);
      }
      if (static_cast<std::size_t>(n) < sizeof bytes) {
        return;
      }
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    }
    input_ended();  // end of file, or EIO once the terminal has gone
    return;
  }
}

// One byte per read, so nothing past the key taken is consumed from a
// shared input. With the screen on a terminal the wait is in ppoll, so a
// resume or a resize repaints while no key comes; with nothing to repaint
// the read itself waits.
Key TextConsole::read_redirected_byte() {
  bool wait_first = stdout_tty_;
  for (;;) {
    if (wait_first && !sleep_until(true, -1)) {
      flush();  // woken by a resume or a resize: repaint, then wait on
      continue;
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      return Key::character(byte);
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left standard input non-blocking: wait for it in ppoll
      // rather than spin on the read.
      wait_first = true;
      continue;
    }
    input_ended();
    return Key();
  }
}

// Sleeps until standard input is readable (when asked), the timeout passes
// (-1: none), or a resume or resize arrives. Those two signals are held off
// while their flags are checked and let in only inside ppoll, so one that
// lands just before the sleep still wakes it.
bool TextConsole::sleep_until(bool watch_input, int timeout_ms) {
  sigset_t news;
  sigset_t old;
  sigemptyset(&news);
  sigaddset(&news, SIGCONT);
  sigaddset(&news, SIGWINCH);
  ::sigprocmask(SIG_BLOCK, &news, &old);
  bool readable = false;
  if (!continued && !resized) {
    struct pollfd input {
      STDIN_FILENO, POLLIN, 0
    };
    struct timespec timeout {
      timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000
    };
    const int ready = ::ppoll(&input, watch_input ? 1 : 0, timeout_ms < 0 ? nullptr : &timeout, &old);
    readable = ready > 0 && input.revents != 0;
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return readable;
}

void TextConsole::input_ended() {
  if (on_input_end_ != nullptr) {
    on_input_end_();
  }
}

}  // namespace plixen
