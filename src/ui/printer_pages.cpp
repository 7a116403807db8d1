#include "ui/printer_pages.h"
