#include "ui/listing_lines.h"
