// The ownership of the terminal for the run: the keyboard's raw mode, the
// handlers of every signal that ends, stops, resumes or resizes the
// program, the emergency restore those handlers make, and the modes of
// other terminal devices the run changed (a serial printer). All that a
// signal handler touches lives here, in forms a handler may touch.
//
// The console takes the terminal when it starts and gives it back when it
// ends; in between it hears of a resume or a resize through
// take_terminal_news and wait_for_input_or_news. However the program ends,
// by a signal too, the terminal gets its modes back, and a screen drawn on
// gets its colours reset and its cursor shown.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

namespace plixen {

// What Ctrl+C and Ctrl+\ (the terminal's interrupt and quit keys) do while
// the console holds the keyboard.
enum class InterruptKeys {
  characters,  // codes 3 and 28, keys like any other
  signals,     // SIGINT and SIGQUIT: the run ends as if they came from outside
};

// What the console takes.
struct TerminalClaim {
  bool keyboard = false;  // standard input is a terminal: it goes raw
  bool screen = false;    // standard output is a terminal drawn on, its cursor hidden
  InterruptKeys interrupt_keys = InterruptKeys::characters;
  // Sent before the emergency reset in case a signal cut a render short
  // inside the line-drawing set; empty when the glyphs never use the set.
  std::string_view line_drawing_off;
};

// Installs the signal handlers, then makes the keyboard raw: from here on
// any signal that ends the program gives the terminal back first.
void take_terminal(const TerminalClaim& claim);
// Idempotent: the keyboard's modes, those of every guarded device and the
// signal dispositions go back as they were. The console sends its own
// last output (colours reset, cursor shown) before this.
void give_back_terminal();

// The lowest row of the terminal (from 1; 0 for none) that may show
// anything of the screen now: a signal that ends or stops the program
// leaves the cursor in column 1 of the row below it, so that what the
// shell writes next ("Terminated", its prompt) starts on a line of its
// own, as after the sign-off. On the terminal's last row that row comes
// by a scroll.
void set_lowest_row_shown(int row);

// Whether the last take_terminal took SIGPIPE: not when whoever started us
// ignores it, and so asks to be told of a closed pipe as a failure.
bool pipe_signal_taken();

// What signals have told since the last call: a resume after a stop (the
// terminal may show anything now) and a resize. Each is told once.
struct TerminalNews {
  bool resumed = false;
  bool resized = false;
};
TerminalNews take_terminal_news();

// What ended a wait_for_input_or_news.
enum class WaitEnd {
  input,        // standard input is readable
  output_gone,  // standard output, a pipe, has no reader left
  other,        // the timeout, or news
};

// Sleeps until standard input is readable (when `watch_input`), standard
// output reports an error (when `watch_output`: a pipe whose reader has
// gone), the timeout passes (-1: none) or news comes. News that came just
// before the sleep still ends it at once.
WaitEnd wait_for_input_or_news(bool watch_input, int timeout_ms, bool watch_output = false);

// A terminal device other than the keyboard whose modes the program changed
// (a serial printer set raw): `modes` go back on `fd` however the program
// ends, signals included, together with the keyboard's. Guard before the
// change; release after putting the modes back, before the close.
void guard_device_modes(int fd, const struct termios& modes);
void release_device_modes(int fd);
// Whether `fd` is the keyboard's own terminal, made raw at the start: its
// modes as they were before, which every end must leave it in.
bool keyboard_modes_before_start(int fd, struct termios* modes);

// A helper process whose job is only complete at the list's end (a print
// command): however the program ends before that, a signal too, the
// helper and every process it started are killed first, so that it never
// reads an early end of its input as the whole job. Release it once it has
// been seen to end, before it is reaped.
enum class ChildGuard {
  // Every child of the program and all below: the helper's processes that
  // detached have been handed to the program (keep_orphans).
  every_child,
  // The helper's own tree only, once its whole input is in the pipe: a
  // reader that detached is left to finish the job.
  its_tree,
};
void guard_child_process(pid_t pid, ChildGuard scope);
void release_child_process(pid_t pid);

// Keys read ahead from a regular file on standard input: however the
// program ends, signals included, the file's offset is put back to
// `taken_to`, just past the last key taken, as if each key had been read
// alone, so what follows is left to whoever reads the file next. Moved on
// with every key taken; put back and released by give_back_terminal.
void guard_input_offset(off_t taken_to);

// Ends the process by `sig`, as the signal's default action would, for an
// end that has already given the terminal back.
[[noreturn]] void end_by_signal(int sig);

}  // namespace plixen
