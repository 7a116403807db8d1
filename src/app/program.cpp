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
  run.printer.close();
}

void end_program(int status) {
  close_files_and_printer();
  TextConsole::instance().restore();
  std::exit(status);
}

}  // namespace plixen
