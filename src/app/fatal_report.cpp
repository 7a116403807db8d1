#include "app/fatal_report.h"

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

void show_fatal_report(const Failure& failure) {
  TextConsole& console = TextConsole::instance();
  // Plain characters: on a terminal that is the console's own grey on black.
  console.draw([](ScreenModel& screen) { screen.set_colour(7, 0); });
  console.new_line();
  console.write_text(fatal_report_line(failure.number, failure.where));
  console.new_line();
  tell_standard_error(fatal_error_line(failure.number, failure.detail));
}

}  // namespace plixen
