#include "ui/printer_pages.h"

namespace plixen {

NextPage PrinterPages::page_filled(std::int64_t record_no) {
  // The next page starts at once, before the end of the list is looked at:
  // a list that ends on a full page ends on a page without a row.
  begin_page();
  return {.first_record = record_no + 1};
}

NextPage PrinterPages::list_ended(std::int64_t) {
  channel_.list_complete();
  return {.stop = ListingStop::printed_to_end};
}

void PrinterPages::write_header() {
  ++pages_;
  // Every page after the first starts on a fresh sheet; the last page is
  // left for the operator to eject.
  if (pages_ > 1) {
    channel_.send_text("\x0c");
    channel_.end_line();
  }
  write_header_lines(out_);
}

}  // namespace plixen
