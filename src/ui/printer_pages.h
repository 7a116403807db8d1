// Printer pages of fifty rows under the header.
#pragma once

#include "ui/listing_state.h"
#include "ui/printer_channel.h"

namespace plixen {

inline constexpr int printer_page_rows = 50;

void show_printer_header(PrinterChannel& channel, ListingState& state);

}  // namespace plixen
