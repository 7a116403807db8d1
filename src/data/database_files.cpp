#include "data/database_files.h"
