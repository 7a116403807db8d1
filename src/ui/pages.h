// The listing's pages, on the screen or on the printer: what the main loop
// asks after each row and at the end of the list.
#pragma once

#include <cstdint>

#include "ui/listing_lines.h"

namespace plixen {

// Why the listing stops; each ends the run with its own banner.
enum class ListingStop : std::uint8_t {
  none,
  quit_at_page,    // Esc at a page prompt
  printed_to_end,  // the end of a printed list
  quit_at_end,     // Esc at the end prompt
};

// Where the listing goes on: it stops, or lists on from `first_record`.
// When that is not the record after the last row, a fresh page's header is
// already up.
struct NextPage {
  ListingStop stop = ListingStop::none;
  std::int64_t first_record = 0;
};

// Pages of a given length: the rows on the current page are counted here,
// and what a full page and the end of the list do is each kind's own.
class Pages {
 public:
  virtual ~Pages() = default;
  virtual LineOutput& lines() = 0;
  // The rows a full page holds.
  int page_rows() const { return page_rows_; }
  // No row is on the current page yet.
  bool page_begins() const { return rows_ == 0; }
  // The first page.
  void start() { begin_page(); }
  // After the row of `record_no`.
  [[nodiscard]] NextPage row_written(std::int64_t record_no) {
    if (++rows_ < page_rows_) {
      return {.first_record = record_no + 1};
    }
    return page_filled(record_no);
  }
  // After the last row of the list; `end` is one past its last record.
  [[nodiscard]] virtual NextPage list_ended(std::int64_t end) = 0;

 protected:
  explicit Pages(int page_rows) : page_rows_(page_rows) {}
  // The row of `record_no` was the page's last.
  [[nodiscard]] virtual NextPage page_filled(std::int64_t record_no) = 0;
  // A fresh page: its header, and no row on it yet.
  void begin_page() {
    write_header();
    rows_ = 0;
  }

 private:
  virtual void write_header() = 0;

  int page_rows_;
  int rows_ = 0;  // rows written on the current page
};

}  // namespace plixen
