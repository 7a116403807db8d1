#include "app/ending.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "app/error_line.h"
#include "app/program.h"
#include "app/report_key.h"
#include "console/terminal_owner.h"
#include "posix/write_all.h"

namespace plixen {

namespace {

enum class Step {
  close_files,
  write_screen,
  close_printer,
  report_key,
  give_back,
  tell_error,
  leave
};

struct Ending {
  Step next = Step::close_files;
  Outcome outcome = Outcome::normal;
  int output_error = 0;
  bool report_shown = false;
};

Ending& ending() {
  static Ending the_ending;
  return the_ending;
}

[[noreturn]] void leave(const Ending& how, const TextConsole& console) {
  switch (how.outcome) {
    case Outcome::normal: std::exit(0);
    case Outcome::missing_file: std::exit(1);
    case Outcome::refused_arguments:
    case Outcome::fatal_error: std::exit(2);
    case Outcome::output_refused: break;
  }
  // The reader has gone (`plixen | head -1`): end silently, as a filter does.
  if (how.output_error == EPIPE && console.broken_pipe_ends_quietly()) {
    end_by_signal(SIGPIPE);
  }
  write_all(STDERR_FILENO, output_error_line(how.output_error) + '\n');
  std::exit(2);
}

// A close hands its failure back; until the ending reports it itself, it
// goes the way of any other.
void raise_if_failed(const std::optional<Failure>& failure) {
  if (failure) {
    raise_fatal_error(failure->number, failure->where, failure->detail);
  }
}

}  // namespace

void end_program(Outcome outcome, int error) {
  Ending& how = ending();
  Program& run = program();
  TextConsole& console = TextConsole::instance();
  if (outcome > how.outcome) {
    how.outcome = outcome;
    if (outcome == Outcome::output_refused) {
      how.output_error = error;
      // A failure's own line comes first: at once, unless a terminal
      // waits to be given back before it.
      if (!console.stdout_is_console()) {
        write_held_error_line();
      }
    }
  }
  // Each step is marked taken before it runs, so a step that fails and
  // comes back here is not tried again.
  for (;;) {
    const Step step = how.next;
    if (step == Step::leave) {
      leave(how, console);
    }
    how.next = static_cast<Step>(static_cast<int>(step) + 1);
    switch (step) {
      case Step::close_files: raise_if_failed(run.files.close_all_files()); break;
      case Step::write_screen: console.flush(); break;
      case Step::close_printer: raise_if_failed(run.printer.close()); break;
      case Step::report_key:
        // Only where a person can answer it: keys from the keyboard, the
        // report on the screen.
        if (how.report_shown && how.outcome == Outcome::fatal_error && console.stdin_is_console() &&
            console.stdout_is_console()) {
          wait_for_report_key(console);
        }
        break;
      case Step::give_back: console.restore(); break;
      // The failure's own line, held while the terminal was the screen's
      // (or while a standard output that refused was being written),
      // comes before any complaint about standard output.
      case Step::tell_error: write_held_error_line(); break;
      case Step::leave: break;
    }
  }
}

bool begin_fatal_report() {
  Ending& how = ending();
  if (how.report_shown) {
    return false;
  }
  how.report_shown = true;
  return true;
}

void console_ended(ConsoleEnd what, int error) {
  // Keys that ran out while a report waits for its key end the run as
  // failed all the same: the worse outcome stands.
  end_program(what == ConsoleEnd::output_refused ? Outcome::output_refused : Outcome::normal,
              error);
}

}  // namespace plixen
