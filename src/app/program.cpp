#include "app/program.h"

#include <cstdlib>

#include "console/text_console.h"

namespace plixen {

Program& program() {
  static Program the_program;
  return the_program;
}

void end_program(int status) {
  Program& run = program();
  run.files.close_all_files();
  run.printer.close();
  TextConsole::instance().restore();
  std::exit(status);
}

}  // namespace plixen
