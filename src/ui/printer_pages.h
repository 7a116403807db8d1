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
  explicit PrinterPages(PrinterChannel& channel) : channel_(channel), out_(channel) {}
  LineOutput& lines() override { return out_; }
  int page_rows() const override { return printer_page_rows; }
  bool page_begins() const override { return rows_ == 0; }
  void start() override { show_header(); }
  NextPage row_written(std::int64_t record_no) override;
  NextPage list_ended(std::int64_t end) override;

 private:
  void show_header();

  PrinterChannel& channel_;
  PrinterOutput out_;
  int rows_ = 0;   // rows printed on the current page
  int pages_ = 0;  // pages started
};

}  // namespace plixen
