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
// waited for, the screen cannot be written. Each step hands back what went
// wrong: a close its failure, which the ending tells as it tells a raised
// one; the console what it kept since the ending began. The ending goes on
// with the next step, and the worst outcome stands. Nothing a step calls
// comes back into end_program. The signal handlers are the one other way out:
// they cannot run these steps, and give the terminal back on their own
// (the terminal owner in the console).
#pragma once

#include "console/text_console.h"
#include "errors/fatal_error.h"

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

// How the flow that runs tells a failure: the listing shows the report on
// the screen, the export says it on standard error alone. It only tells;
// the ending ends the run.
using FailureReport = void (*)(const Failure& failure);

// Installs `report`, and as the fatal handler one that tells a raised
// failure through it and ends the run. Only the first failure of a run is
// told: a close refused after it adds nothing to the report.
void report_failures_with(FailureReport report);

// The console's end handler: the keys ran out, or standard output refused.
[[noreturn]] void console_ended(ConsoleEnd what, int error);

}  // namespace plixen
