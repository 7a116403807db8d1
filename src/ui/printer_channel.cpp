#include "ui/printer_channel.h"
