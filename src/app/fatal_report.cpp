#include "app/fatal_report.h"

#include "app/ending.h"
#include "app/error_line.h"
#include "console/text_console.h"

namespace plixen {

std::string fatal_report_line(ErrorNumber number, Location where) {
  std::string line(error_message(number));
  // The module name is padded to eight characters, hence three blanks
  // before "at".
  line += " in module PLIXEN   at address ";
  line += location_text(where);
  return line;
}

void report_fatal_error(ErrorNumber number, Location where, const FailureDetail& detail) {
  // A second failure while the first is reported (a refused close, say):
  // the first report stands, and the ending goes on.
  if (begin_fatal_report()) {
    TextConsole& console = TextConsole::instance();
    // Plain characters: on a terminal that is the console's own grey on black.
    console.draw([](ScreenModel& screen) { screen.set_colour(7, 0); });
    console.new_line();
    console.write_text(fatal_report_line(number, where));
    console.new_line();
    tell_standard_error(fatal_error_line(number, detail));
  }
  // The files and the printer close, and the report waits for its key
  // where a person can answer it, in the ending.
  end_program(Outcome::fatal_error);
}

}  // namespace plixen
