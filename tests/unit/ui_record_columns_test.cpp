#include "ui/record_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace plixen {
namespace {

std::string_view trimmed(std::string_view cell) {
  cell.remove_prefix(std::min(cell.find_first_not_of(' '), cell.size()));
  cell.remove_suffix(cell.size() - (cell.find_last_not_of(' ') + 1));
  return cell;
}

// A writer that shows the listing's columns with the export's values finds
// each column's field here: "Net Val" is whether validation is asked
// (req_val), not the raw flag.
TEST(RecordColumnsTest, EachListingColumnIsTheExportFieldOfTheSameValue) {
  struct Listed {
    std::string_view title;
    std::string_view field;
  };
  const Listed listed[] = {
      {"Long Name", "long_name"}, {"QWK", "qwk_number"}, {"Typ", "type"},
      {"File", "file_name"},      {"Handle?", "handle"}, {"Net Val", "req_val"},
  };
  ASSERT_EQ(listing_column_count, std::size(listed));
  for (std::size_t piece = 0; piece < listing_column_count; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(trimmed(listing_cell(piece).header), listed[piece].title);
    EXPECT_EQ(listing_column(piece).export_name, listed[piece].field);
  }
}

}  // namespace
}  // namespace plixen
