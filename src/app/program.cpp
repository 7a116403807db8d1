/*
 * Hands every caller the same Program, built on the first call.
 */
#include "app/program.h"

namespace plixen {

Program& program() {
  static Program the_program;
  return the_program;
}

}  // namespace plixen
