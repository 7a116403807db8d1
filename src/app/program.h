// What the run owns from start to end, and the one way the program ends.
#pragma once

#include "app/colour_scheme.h"
#include "app/listing_state.h"
#include "data/database_files.h"
#include "ui/listing_lines.h"
#include "ui/printer_channel.h"

namespace plixen {

inline constexpr int exit_normal = 0;
inline constexpr int exit_missing_file = 1;
inline constexpr int exit_fatal_error = 2;

struct Program {
  ListingState state;
  ColourScheme colours = colour_mode_scheme;
  DatabaseFiles files;
  PrinterChannel printer;
  HandleText handle;
  ConferenceRecord record;
};

Program& program();

// Closes the record files, then the printer channel.
void close_files_and_printer();

// Closes the record files, then the printer channel, gives the terminal
// back as it was (screen contents kept, cursor shown where output stopped)
// and exits with `status`. Every way the program ends comes through here.
[[noreturn]] void end_program(int status);

}  // namespace plixen
