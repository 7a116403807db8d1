#include "console/terminal_owner.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <string_view>

#include "console/reset_strings.h"
#include "guards/emergency_guards.h"

namespace plixen {
namespace {

// What the signal handlers need, in forms they may touch: the terminal
// modes and sig_atomic_t flags.
struct termios saved_termios;
struct termios raw_termios;
volatile std::sig_atomic_t keyboard_raw = 0;  // stdin is in raw mode and must be given back
volatile std::sig_atomic_t screen_taken = 0;  // stdout is a terminal whose cursor we hid
volatile std::sig_atomic_t continued = 0;     // resumed after a stop: repaint
volatile std::sig_atomic_t resized = 0;       // the terminal changed size: repaint

// The terminal's lowest row that may show anything; 0 for none.
volatile std::sig_atomic_t lowest_row_shown = 0;
// The line-drawing set's off switch, sent first in case a signal cut a
// render short inside the set; empty unless the glyphs use the set.
char line_drawing_off[32];
volatile std::sig_atomic_t line_drawing_off_size = 0;

// Every signal whose default action ends the process, the crash signals
// (which leave a core dump) among them, plus the real-time signals added at
// start. SIGKILL cannot be caught.
constexpr int terminating_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The job-control and resize signals the console follows.
constexpr int screen_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What each signal did before the terminal was taken, for those taken.
struct sigaction old_actions[NSIG];
bool taken[NSIG];

// Only async-signal-safe calls from here on, up to the handlers'
// installation.

// Writes what the terminal takes now, a byte at a time, and drops the rest:
// a terminal that takes no output (a stalled connection, output paused)
// must not keep a dying program alive. poll says whether a byte fits, and
// one byte that fits never makes the blocking write wait. The sequences
// written here hold no line feed, the one byte the terminal may double;
// a row down goes as a vertical tab, which terminals take as a line feed.
void write_without_waiting(const char* bytes, std::size_t size) {
  while (size > 0) {
    struct pollfd room{STDOUT_FILENO, POLLOUT, 0};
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

void write_without_waiting(std::string_view bytes) {
  write_without_waiting(bytes.data(), bytes.size());
}

// Column 1 of the row below the lowest one shown: a move to that row's
// start and a vertical tab, which on the terminal's last row scrolls it.
// Nothing is sent while nothing is shown.
void move_below_what_is_shown() {
  const int row = lowest_row_shown;
  if (row <= 0) {
    return;
  }
  char move[16] = "\x1b[";
  std::size_t size = 2;
  char digits[10];
  std::size_t count = 0;
  for (auto value = static_cast<unsigned>(row); value != 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  while (count > 0) {
    move[size++] = digits[--count];
  }
  move[size++] = 'H';
  move[size++] = '\v';
  write_without_waiting(move, size);
}

// The modes go back first, as that never waits on a terminal. Then the
// colours and the cursor; a terminal with no room left for them takes no
// output at all (a stalled connection), so what it has not taken is
// discarded first.
void restore_in_handler() {
  const int saved_errno = errno;
  if (keyboard_raw != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  }
  restore_guarded_state();
  if (screen_taken != 0) {
    struct pollfd room{STDOUT_FILENO, POLLOUT, 0};
    if (::poll(&room, 1, 0) == 0) {
      ::tcflush(STDOUT_FILENO, TCOFLUSH);
    }
    write_without_waiting(line_drawing_off, static_cast<std::size_t>(line_drawing_off_size));
    // The colours first: a scroll fills the new row with the pen's background.
    write_without_waiting(reset_strings::colours_reset);
    move_below_what_is_shown();
    write_without_waiting(reset_strings::show_cursor);
  }
  errno = saved_errno;
}

void use_default_action(int sig) {
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
}

// Termination: give the terminal back, then die of the same signal, so the
// parent sees how the program ended. The signal stays blocked until the
// handler returns, and then the default action runs; a crash signal thus
// takes its core dump where the fault was.
void on_terminating_signal(int sig) {
  kill_guarded_children();
  restore_in_handler();
  use_default_action(sig);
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
  if (keyboard_raw != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
  }
  if (screen_taken != 0) {
    write_without_waiting(reset_strings::hide_cursor);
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
  struct sigaction action{};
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
      struct sigaction action{};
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

}  // namespace

void take_terminal(const TerminalClaim& claim) {
  continued = 0;
  resized = 0;
  lowest_row_shown = 0;
  line_drawing_off_size = 0;
  if (claim.line_drawing_off.size() <= sizeof line_drawing_off) {
    line_drawing_off_size = static_cast<std::sig_atomic_t>(
        claim.line_drawing_off.copy(line_drawing_off, sizeof line_drawing_off));
  }
  install_signal_handlers();
  if (claim.keyboard && ::tcgetattr(STDIN_FILENO, &saved_termios) == 0) {
    raw_termios = make_raw(saved_termios, claim.interrupt_keys);
    keyboard_raw = 1;
    note_keyboard_modes(saved_termios);
    // TCSANOW: keys typed before the start are kept.
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
  }
  if (claim.screen) {
    screen_taken = 1;
  }
}

void give_back_terminal() {
  screen_taken = 0;
  if (keyboard_raw != 0) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
    keyboard_raw = 0;
  }
  forget_keyboard_modes();
  release_guards_at_end();
  restore_signal_handlers();
}

void set_lowest_row_shown(int row) { lowest_row_shown = row; }

bool pipe_signal_taken() { return taken[SIGPIPE]; }

TerminalNews take_terminal_news() {
  TerminalNews news;
  // Each flag is cleared before its news is acted on, so a signal that
  // comes meanwhile is news again next time.
  if (resized != 0) {
    resized = 0;
    news.resized = true;
  }
  if (continued != 0) {
    continued = 0;
    news.resumed = true;
  }
  return news;
}

// The resume and resize signals are held off while their flags are
// checked and let in only inside ppoll, so one that lands just before the
// sleep still wakes it.
WaitEnd wait_for_input_or_news(bool watch_input, int timeout_ms, bool watch_output) {
  sigset_t news;
  sigset_t old;
  sigemptyset(&news);
  sigaddset(&news, SIGCONT);
  sigaddset(&news, SIGWINCH);
  ::sigprocmask(SIG_BLOCK, &news, &old);
  WaitEnd end = WaitEnd::other;
  if (continued == 0 && resized == 0) {
    struct pollfd watched[2];
    nfds_t count = 0;
    if (watch_input) {
      watched[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    // No event is asked of standard output: the error of a pipe that has
    // lost its reader is reported whatever is asked.
    if (watch_output) {
      watched[count++] = {STDOUT_FILENO, 0, 0};
    }
    struct timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000};
    const int ready = ::ppoll(watched, count, timeout_ms < 0 ? nullptr : &timeout, &old);
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (watched[i].fd == STDOUT_FILENO && (watched[i].revents & POLLERR) != 0) {
        end = WaitEnd::output_gone;
        break;
      }
      if (watched[i].fd == STDIN_FILENO && watched[i].revents != 0) {
        end = WaitEnd::input;
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return end;
}

void end_by_signal(int sig) {
  use_default_action(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);  // not reached: every signal it is given ends a process
}

}  // namespace plixen
