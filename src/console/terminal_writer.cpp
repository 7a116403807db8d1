#include "console/terminal_writer.h"
