#include "support/run_program.h"
