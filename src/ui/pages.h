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

// One kind of page: its length, the way its rows go out, and its own count
// of the rows on the current page, which it resets as it starts a page.
class Pages {
 public:
  virtual ~Pages() = default;
  virtual LineOutput& lines() = 0;
  // The rows a full page holds.
  virtual int page_rows() const = 0;
  // No row is on the current page yet.
  virtual bool page_begins() const = 0;
  // The first page's header.
  virtual void start() = 0;
  // After the row of `record_no`.
  [[nodiscard]] virtual NextPage row_written(std::int64_t record_no) = 0;
  // After the last row of the list; `end` is one past its last record.
  [[nodiscard]] virtual NextPage list_ended(std::int64_t end) = 0;
};

}  // namespace plixen
