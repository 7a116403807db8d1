#include "data/fatal_error.h"
