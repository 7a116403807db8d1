// Where the listing stands, which the pager and the printer pages move on.
#pragma once

#include <cstdint>

namespace plixen {

struct ListingState {
  std::int64_t whole_records = 0;  // the records listed: floor(length / 131)
  std::int64_t record_no = 1;      // the record the loop reads next
  bool at_top = true;              // the next page prompt is the top-of-list form
  int screen_lines = 0;
  int printer_lines = 0;
  int printer_page = 0;
};

}  // namespace plixen
