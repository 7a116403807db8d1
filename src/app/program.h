// What the run owns from start to end.
#pragma once

#include "app/colour_scheme.h"
#include "app/listing_state.h"
#include "data/database_files.h"
#include "printer/printer_channel.h"
#include "ui/listing_lines.h"

namespace plixen {

struct Program {
  ListingState state;
  ColourScheme colours = colour_mode_scheme;
  DatabaseFiles files;
  PrinterChannel printer;
  HandleText handle;
  ConferenceRecord record;
};

Program& program();

}  // namespace plixen
