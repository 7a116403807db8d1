#include "support/pty_screen.h"
