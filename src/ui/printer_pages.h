// Printer pages of fifty rows under the header.
#pragma once

#include <cstdint>
#include <string_view>

#include "printer/printer_channel.h"
#include "ui/listing_lines.h"
#include "ui/pages.h"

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

// The printed list: a header on every page, a form feed before each page
// after the first, no key read, and the end of the list ends the run.
class PrinterPages final : public Pages {
 public:
  explicit PrinterPages(PrinterChannel& channel)
      : Pages(printer_page_rows), channel_(channel), out_(channel) {}
  LineOutput& lines() override { return out_; }
  NextPage list_ended(std::int64_t end) override;

 private:
  NextPage page_filled(std::int64_t record_no) override;
  void write_header() override;

  PrinterChannel& channel_;
  PrinterOutput out_;
  int pages_ = 0;  // pages started
};

}  // namespace plixen
