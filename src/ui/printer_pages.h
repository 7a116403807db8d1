// Printer pages of fifty rows under the header.
#pragma once

#include "printer/printer_channel.h"
#include "ui/listing_lines.h"
#include "ui/listing_state.h"

namespace plixen {

inline constexpr int printer_page_rows = 50;

// Listing lines to the printer: no colours, the printer's line end.
class PrinterOutput : public LineOutput {
 public:
  explicit PrinterOutput(PrinterChannel& channel) : channel_(channel) {}
  void piece(int, std::string_view bytes) override { channel_.send_text(bytes); }
  void end_line() override { channel_.end_line(); }

 private:
  PrinterChannel& channel_;
};

void show_printer_header(PrinterChannel& channel, ListingState& state);

}  // namespace plixen
