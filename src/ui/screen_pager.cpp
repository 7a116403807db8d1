#include "ui/screen_pager.h"
