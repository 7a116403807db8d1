// What the run owns from start to end.
#pragma once

#include "data/database_files.h"
#include "printer/printer_channel.h"
#include "ui/colour_scheme.h"
#include "ui/listing_lines.h"

namespace plixen {

struct Program {
  ColourScheme colours = colour_mode_scheme;
  DatabaseFiles files;
  PrinterChannel printer;
  HandleText handle;
  ConferenceRecord record;
};

Program& program();

}  // namespace plixen
