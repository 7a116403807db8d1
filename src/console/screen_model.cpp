#include "console/screen_model.h"
