// The one way the run ends.
//
// Every end comes through end_program: a sign-off, a missing file, a fatal
// report, the end of the keys, a standard output that refuses writes, and
// the usage or version text. The steps come in this order: the record
// files close, the screen is written out (so a print command's messages
// come below it on a shared terminal), the printer closes, a fatal report
// shown on the terminal waits for its key, the terminal is given back,
// the failure's line held for standard error is written (below the report
// on a shared terminal), and the process leaves with the status or the
// signal the outcome calls for.
//
// A step can fail: a close is refused, a print command fails as it is
// waited for, the screen cannot be written. The failure comes back here
// (through the fatal report, or the console's end handler), the steps
// already taken are not taken again, the ending goes on with the rest, and
// the worse outcome stands. The signal handlers are the one other way out:
// they cannot run these steps, and give the terminal back on their own
// (the terminal owner in the console).
#pragma once

#include "console/text_console.h"

namespace plixen {

// How the run ended, from the least to the most severe.
enum class Outcome {
  normal,             // a sign-off, the end of the keys, the usage or version text: status 0
  missing_file,       // database.cfg or main.cfg is not there, or the directory
                      // of -C cannot be entered: status 1
  refused_arguments,  // an option the program does not know: status 2
  fatal_error,        // a fatal report: status 2
  output_refused,     // standard output refused a write: SIGPIPE or status 2
};

// `error` is the errno of a refused output.
[[noreturn]] void end_program(Outcome outcome, int error = 0);

// Marks the run as having shown a fatal report: the ending waits for the
// report's key where a person can answer it. False when one was shown
// before (the first report stands, a second is not shown).
bool begin_fatal_report();

// The console's end handler: the keys ran out, or standard output refused.
[[noreturn]] void console_ended(ConsoleEnd what, int error);

}  // namespace plixen
