#include "printer/printer_channel.h"

#include <cstdlib>

#include "printer/printer_command.h"

namespace plixen {

std::string printer_path() {
  const char* value = std::getenv("PLIXEN_PRINTER");
  if (value == nullptr || *value == '\0') return "/dev/lp0";
  return value;
}

PrinterChannel::PrinterChannel() : PrinterChannel(system_printer_device()) {}

PrinterChannel::PrinterChannel(PrinterDevice& device) : device_(device) {}

// A safety net: the ending closes the channel and reports what fails.
PrinterChannel::~PrinterChannel() { static_cast<void>(close()); }

void PrinterChannel::open() {
  const std::string printer = printer_path();
  if (is_printer_command(printer)) {
    sink_ = &command_;
  } else {
    sink_ = &device_;
  }
  sink_->open(printer);
}

void PrinterChannel::send_text(std::string_view bytes) {
  for (const char byte : bytes) send_byte(static_cast<unsigned char>(byte));
}

void PrinterChannel::end_line() { send_byte(13); }

void PrinterChannel::send_byte(unsigned char byte) {
  write_byte(byte);
  if (byte == 13) {
    // A carriage return alone would overprint the line, also one that
    // stands in a field's bytes.
    column_ = 0;
    write_byte(10);
  } else if (byte == 8) {
    if (column_ > 0) --column_;
  } else if (byte >= 32) {
    if (++column_ >= line_width) send_byte(13);
  }
}

void PrinterChannel::write_byte(unsigned char byte) {
  if (!is_open()) open();
  sink_->put(byte);
}

std::optional<Failure> PrinterChannel::close() {
  if (!is_open()) return std::nullopt;
  column_ = 0;
  return sink_->close(list_complete_);
}

}  // namespace plixen
