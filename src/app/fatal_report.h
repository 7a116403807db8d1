// The fatal-error report: the message and where it happened.
#pragma once

#include <string>

#include "errors/fatal_error.h"

namespace plixen {

// "<message> in module PLIXEN   at address SSSS:OOOO"
std::string fatal_report_line(ErrorNumber number, Location where);

// The listing's report of a failure: shows it on the console, and tells
// the failure's line for standard error. The ending ends the run after it.
void show_fatal_report(const Failure& failure);

}  // namespace plixen
