#include "app/fatal_report.h"

#include <unistd.h>

#include "app/error_line.h"
#include "app/program.h"
#include "console/text_console.h"

namespace plixen {

namespace {

// How long the report waits before it takes a key, so that a key still held
// from the listing does not dismiss it unread.
constexpr int key_wait_pause_ms = 250;

bool reporting = false;

}  // namespace

std::string fatal_report_line(ErrorNumber number, Location where) {
  std::string line(error_message(number));
  // The module name is padded to eight characters, hence three blanks
  // before "at".
  line += " in module PLIXEN   at address ";
  line += location_text(where);
  return line;
}

void report_fatal_error(ErrorNumber number, Location where, const FailureDetail& detail) {
  TextConsole& console = TextConsole::instance();
  if (reporting) {
    // A second failure while the first is reported (a refused close, say):
    // the first report stands; just give the terminal back.
    console.restore();
    _exit(exit_fatal_error);
  }
  reporting = true;

  // Plain characters: on a terminal that is the console's own grey on black.
  console.set_colour(7, 0);
  console.new_line();
  console.write_text(fatal_report_line(number, where));
  console.new_line();
  tell_standard_error(fatal_error_line(number, detail));

  close_files_and_printer();

  if (console.stdin_is_console() && console.stdout_is_console()) {
    console.new_line();
    console.write_text("Hit any key to return to system");
    console.pause(key_wait_pause_ms);
    console.discard_typeahead();
    while (!console.poll_key()) {
      console.wait_for_key();
    }
    console.new_line();
  }
  end_program(exit_fatal_error);
}

bool fatal_report_under_way() { return reporting; }

}  // namespace plixen
