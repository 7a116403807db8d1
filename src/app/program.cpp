#include "app/program.h"

#include <cstdlib>

#include "console/text_console.h"

namespace plixen {

Program& program() {
  static Program the_program;
  return the_program;
}

void close_files_and_printer() {
  Program& run = program();
  run.files.close_all_files();
  // The screen goes out first: the messages of a command printed through
  // (a spooler's request id) then come below it on a shared terminal.
  TextConsole::instance().flush();
  run.printer.close();
}

void end_program(int status) {
  close_files_and_printer();
  TextConsole::instance().restore();
  std::exit(status);
}

}  // namespace plixen
