// The one line a failed run writes to standard error when its standard
// output is not the terminal: there the report went into a file or a pipe,
// where the user may never look. The lines take the form Linux tools use.
#pragma once

#include <string>
#include <string_view>

#include "errors/fatal_error.h"

namespace plixen {

// "plixen: database.cfg: No such file or directory"
std::string missing_file_error_line(std::string_view name, int error);

// "plixen: Out of paper (/dev/lp0: No space left on device)": the message,
// then what failed and the system's reason, as far as the failure knows them.
std::string fatal_error_line(ErrorNumber number, const FailureDetail& detail);

// "plixen: cannot write to standard output: No space left on device"
std::string output_error_line(int error);

// Writes the line to standard error when standard output is not the
// terminal (where the report already shows), after standard output has
// taken what it holds, so that the two stay in order where both go to the
// same file. Until then the line is held: a standard output that refuses
// the report writes the held line before its own complaint.
void tell_standard_error(std::string line);
// Writes the held line, if any, once.
void write_held_error_line();

}  // namespace plixen
