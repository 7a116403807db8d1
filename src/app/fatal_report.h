// The fatal-error report: the message and where it happened, then the end.
#pragma once

#include <string>

#include "errors/fatal_error.h"

namespace plixen {

// "<message> in module PLIXEN   at address SSSS:OOOO"
std::string fatal_report_line(ErrorNumber number, Location where);

// Also writes the failure's line to standard error when standard output is
// not the terminal.
[[noreturn]] void report_fatal_error(ErrorNumber number, Location where,
                                     const FailureDetail& detail);

// True once a report has begun: an end of input while it waits for its key
// still ends the run as failed.
bool fatal_report_under_way();

}  // namespace plixen
