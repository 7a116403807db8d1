// The program from start-up to sign-off.
#pragma once

#include "app/command_line.h"

namespace plixen {

[[noreturn]] void run_listing(const Options& options);

}  // namespace plixen
