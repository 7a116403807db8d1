#include "console/text_console.h"
