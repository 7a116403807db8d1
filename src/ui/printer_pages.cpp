#include "ui/printer_pages.h"

namespace plixen {

void show_printer_header(PrinterChannel& channel, ListingState& state) {
  ++state.printer_page;
  // Every page after the first starts on a fresh sheet; the last page is
  // left for the operator to eject.
  if (state.printer_page > 1) {
    channel.send_text("\x0c");
    channel.end_line();
  }
  PrinterOutput out(channel);
  write_header_lines(out);
  state.printer_lines = 0;
}

}  // namespace plixen
