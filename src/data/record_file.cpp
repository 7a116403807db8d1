#include "data/record_file.h"
