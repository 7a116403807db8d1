// Printer pages: where each page starts, on a scripted device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "printer/printer_channel.h"
#include "ui/listing_lines.h"
#include "ui/printer_pages.h"

#include "support/fake_printer_device.h"

namespace plixen {
namespace {

// Feeds fifty rows to the pager over a fake device and checks that the header goes out at start
// and again, behind a form feed line, as soon as row 50 is reported.
TEST(PrinterPagesTest, EveryPageAfterTheFirstStartsWithAFormFeedLine) {
  ::setenv("PLIXEN_PRINTER", "/dev/usb/lp3", 1);
  test::FakeDevice device;
  const std::string header = std::string(header_line) + "\r\n\r\n";
  PrinterChannel channel(device);
  PrinterPages pages(channel);
  pages.start();
  EXPECT_EQ(device.written, header);
  EXPECT_TRUE(pages.page_begins());

  device.written.clear();
  for (std::int64_t record = 1; record <= 50; ++record) {
    // Checked before each row, so output from any of rows 1 to 49 fails here.
    EXPECT_EQ(device.written, "");
    const NextPage next = pages.row_written(record);
    EXPECT_EQ(next.stop, ListingStop::none);
    EXPECT_EQ(next.first_record, record + 1);
    EXPECT_EQ(pages.page_begins(), record == 50);
  }
  EXPECT_EQ(device.written, "\x0c\r\n" + header);
  // Clearing the text leaves this count running, so it spans both headers plus the three bytes of
  // form feed, CR and LF: one write per byte.
  EXPECT_EQ(device.writes, 3 + 2 * static_cast<int>(header.size()));
  ::unsetenv("PLIXEN_PRINTER");
}

}  // namespace
}  // namespace plixen
