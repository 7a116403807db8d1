#include "ui/key_reader.h"
