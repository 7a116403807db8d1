// The run's one connection to the printer: opened at the first byte sent,
// every byte its own write request, failures reported as fatal errors.
#pragma once

#include <string>
#include <string_view>

#include "ui/listing_lines.h"

namespace plixen {

class PrinterChannel {
 public:
  PrinterChannel();
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;
  ~PrinterChannel();

  void send_text(std::string_view bytes);
  void end_line();
  void close();
  bool is_open() const;

  // (private members are the implementation's own)
};

// Listing lines to the printer: no colours, the printer's line end.
class PrinterOutput : public LineOutput {
 public:
  explicit PrinterOutput(PrinterChannel& channel) : channel_(channel) {}
  void piece(int, std::string_view bytes) override { channel_.send_text(bytes); }
  void end_line() override { channel_.end_line(); }

 private:
  PrinterChannel& channel_;
};

}  // namespace plixen
