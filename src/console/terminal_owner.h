// The ownership of the terminal for the run: the keyboard's raw mode, the
// handlers of every signal that ends, stops, resumes or resizes the
// program, and the emergency restore those handlers make. What else a
// signal must undo (another device's modes, a print command's processes,
// standard input's offset) is guarded below the console, in
// guards/emergency_guards.h, and undone from these handlers. All that a
// signal handler touches here lives in forms a handler may touch.
//
// The console takes the terminal when it starts and gives it back when it
// ends; in between it hears of a resume or a resize through
// take_terminal_news and wait_for_input_or_news. However the program ends,
// by a signal too, the terminal gets its modes back, and a screen drawn on
// gets its colours reset and its cursor shown.
#pragma once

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
// signal dispositions go back as they were, standard input's offset too. The console sends its own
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

// Ends the process by `sig`, as the signal's default action would, for an
// end that has already given the terminal back.
[[noreturn]] void end_by_signal(int sig);

}  // namespace plixen
