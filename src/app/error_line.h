// The one line a failed run writes to standard error: with standard output
// a file or a pipe the report went where the user may never look, and on
// the terminal it does not say what failed or why. The lines take the
// form Linux tools use.
#pragma once

#include <string>
#include <string_view>

#include "errors/fatal_error.h"

namespace plixen {

// Bytes that came from outside the program (an argument, a directory, a
// printer's path), made safe to show on a terminal: a control byte there
// would drive it (an ESC starts a sequence that can retitle the window or
// remap keys). Printable ASCII and well-formed UTF-8 characters stay as
// they are; a backslash is doubled; ESC is \e, the C escapes \a \b \t
// \n \v \f \r stand for their bytes, and any other control byte (below
// 32, 127, a C1 control 0x80 to 0x9F also when it is encoded in UTF-8) and
// every byte that is not part of a well-formed UTF-8 character is \xHH.
// The bytes are judged as UTF-8 whatever the locale, so the same argument
// is shown the same way everywhere.
std::string escaped_text(std::string_view bytes);

// "plixen: database.cfg: No such file or directory"
std::string missing_file_error_line(std::string_view name, int error);

// "plixen: Out of paper (/dev/lp0: No space left on device)": the message,
// then what failed and the system's reason, as far as the failure knows
// them, then the failure's hint, if any: "plixen: Device unavailable
// (/dev/lp0: No such file or directory); PLIXEN_PRINTER chooses the printer".
std::string fatal_error_line(ErrorNumber number, const FailureDetail& detail);

// "plixen: cannot write to standard output: No space left on device"
std::string output_error_line(int error);
// "plixen: standard output: Bad file descriptor": the program was started
// without one, where its output is the point of the run.
std::string closed_output_error_line();

// Writes the line to standard error when standard output is not the
// terminal, after standard output has taken what it holds, so that the two
// stay in order where both go to the same file. Until then the line is
// held: a standard output that refuses the report writes the held line
// before its own complaint. With standard output the terminal, the screen's
// report names neither what failed nor why, and the terminal is the
// program's until the end: the line is held for the ending, which writes
// it once the terminal has been given back.
void tell_standard_error(std::string line);
// Writes the held line, if any, once.
void write_held_error_line();

}  // namespace plixen
