// Printer pages: where each page starts, on a scripted device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "printer/printer_channel.h"
#include "ui/listing_lines.h"
#include "ui/listing_state.h"
#include "ui/printer_pages.h"

#include "support/fake_printer_device.h"

namespace plixen {
namespace {

TEST(PrinterPagesTest, EveryPageAfterTheFirstStartsWithAFormFeedLine) {
  ::setenv("PLIXEN_PRINTER", "/dev/usb/lp3", 1);
  test::FakeDevice device;
  const std::string header = std::string(header_line) + "\r\n\r\n";
  PrinterChannel channel(device);
  ListingState state;
  state.printer_lines = 0;
  show_printer_header(channel, state);
  EXPECT_EQ(device.written, header);
  EXPECT_EQ(state.printer_page, 1);

  device.written.clear();
  state.printer_lines = 50;
  show_printer_header(channel, state);
  EXPECT_EQ(device.written, "\x0c\r\n" + header);
  EXPECT_EQ(state.printer_page, 2);
  EXPECT_EQ(state.printer_lines, 0);
  EXPECT_EQ(device.writes, 3 + 2 * static_cast<int>(header.size()));
  ::unsetenv("PLIXEN_PRINTER");
}

}  // namespace
}  // namespace plixen
