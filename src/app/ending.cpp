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

// What a step of the ending found wrong: the outcome it calls for (normal
// for nothing) and, for a refused output, the errno.
struct StepResult {
  Outcome outcome = Outcome::normal;
  int output_error = 0;
};

struct Ending {
  bool begun = false;
  Outcome outcome = Outcome::normal;
  int output_error = 0;
  FailureReport report = nullptr;
  bool failure_told = false;
};

Ending& ending() {
  static Ending the_ending;
  return the_ending;
}

// Tells the run's first failure; later ones add nothing.
void tell_failure(const Failure& failure) {
  Ending& how = ending();
  if (how.failure_told || how.report == nullptr) {
    return;
  }
  how.failure_told = true;
  how.report(failure);
}

[[noreturn]] void fatal_error_raised(ErrorNumber number, Location where,
                                     const FailureDetail& detail) {
  // The report writes to the console: what it cannot write is the
  // ending's to judge, from here on.
  TextConsole::instance().hold_ends();
  tell_failure({number, where, detail});
  end_program(Outcome::fatal_error);
}

// What the console kept since the ending began: a refused write.
StepResult console_result(TextConsole& console) {
  if (const int error = console.take_refused_write(); error != 0) {
    return {Outcome::output_refused, error};
  }
  return {};
}

// A close's failure is told as a fatal error is; telling it may find the
// console's output refused.
StepResult closed(const std::optional<Failure>& failure, TextConsole& console) {
  if (!failure) {
    return {};
  }
  tell_failure(*failure);
  const StepResult told = console_result(console);
  return told.outcome != Outcome::normal ? told : StepResult{Outcome::fatal_error};
}

StepResult write_screen(TextConsole& console) {
  console.flush();
  return console_result(console);
}

// Only where a person can answer it: keys from the keyboard, the report on
// the screen. Keys that run out while it waits end the run as failed all
// the same.
StepResult wait_for_key_under_report(const Ending& how, TextConsole& console) {
  if (how.failure_told && how.outcome == Outcome::fatal_error && console.stdin_is_console() &&
      console.stdout_is_console()) {
    wait_for_report_key(console);
  }
  return console_result(console);
}

StepResult give_back(TextConsole& console) {
  console.restore();
  return console_result(console);
}

// The worse outcome stands: a printer that fails as it closes turns a
// sign-off into a failure, never the other way round.
void keep(Ending& how, StepResult result, const TextConsole& console) {
  if (result.outcome <= how.outcome) {
    return;
  }
  how.outcome = result.outcome;
  if (result.outcome == Outcome::output_refused) {
    how.output_error = result.output_error;
    // A failure's own line comes first: at once, unless a terminal waits
    // to be given back before it.
    if (!console.stdout_is_console()) {
      write_held_error_line();
    }
  }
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

}  // namespace

void end_program(Outcome outcome, int error) {
  Ending& how = ending();
  // Every step hands back what went wrong and nothing it calls ends the
  // run: a second way in is a fault of the program.
  if (how.begun) {
    std::abort();
  }
  how.begun = true;
  Program& run = program();
  TextConsole& console = TextConsole::instance();
  console.hold_ends();
  keep(how, {outcome, error}, console);
  keep(how, console_result(console), console);  // what a fatal report could not write
  keep(how, closed(run.files.close_all_files(), console), console);
  keep(how, write_screen(console), console);
  keep(how, closed(run.printer.close(), console), console);
  keep(how, wait_for_key_under_report(how, console), console);
  keep(how, give_back(console), console);
  // The failure's own line, held while the terminal was the screen's (or
  // while a standard output that refused was being written), comes before
  // any complaint about standard output.
  write_held_error_line();
  leave(how, console);
}

void report_failures_with(FailureReport report) {
  ending().report = report;
  set_fatal_handler(fatal_error_raised);
}

void console_ended(ConsoleEnd what, int error) {
  end_program(what == ConsoleEnd::output_refused ? Outcome::output_refused : Outcome::normal,
              error);
}

}  // namespace plixen
