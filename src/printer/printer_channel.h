// The run's one connection to the printer: opened at the first byte sent,
// every byte its own write request, failures raised as fatal errors, or at
// the close handed back for the ending to report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "printer/command_sink.h"
#include "printer/device_sink.h"
#include "printer/printer_device.h"
#include "printer/printer_sink.h"

namespace plixen {

// A line end goes out by itself when this many printable characters stand
// on a line; the listing's longest line is 72, so it never happens there.
inline constexpr int line_width = 80;

// The device named by PLIXEN_PRINTER, /dev/lp0 when that is unset or empty;
// a value that starts with '|' is a command to print through instead.
std::string printer_path();

// The line discipline both sinks share (a carriage return brings its line
// feed, a line too long for the paper is broken) over the sink that
// PLIXEN_PRINTER chooses at the open.
class PrinterChannel {
 public:
  PrinterChannel();
  explicit PrinterChannel(PrinterDevice& device);
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;
  ~PrinterChannel();

  void send_text(std::string_view bytes);
  void end_line();
  // The whole list has been sent: a print command's job is complete and
  // may go to print. Any close before this drops it.
  void list_complete() { list_complete_ = true; }
  // Idempotent; a channel never opened has nothing to close.
  [[nodiscard]] std::optional<Failure> close();
  bool is_open() const { return sink_ != nullptr && sink_->is_open(); }

 private:
  void open();
  void send_byte(unsigned char byte);
  void write_byte(unsigned char byte);

  // Chosen at the open; until then, none.
  DeviceSink device_;
  CommandSink command_;
  PrinterSink* sink_ = nullptr;
  bool list_complete_ = false;
  int column_ = 0;
};

}  // namespace plixen
