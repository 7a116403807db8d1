// The fatal-error report: the message and where it happened, then the end.
#pragma once

#include <string>

#include "errors/fatal_error.h"

namespace plixen {

// "<message> in module PLIXEN   at address SSSS:OOOO"
std::string fatal_report_line(ErrorNumber number, Location where);

// The program's fatal handler: shows the report (and writes the failure's
// line to standard error when standard output is not the terminal), then
// ends the run.
[[noreturn]] void report_fatal_error(ErrorNumber number, Location where,
                                     const FailureDetail& detail);

}  // namespace plixen
