/*
 * Pins each listed error number to its value and its message, and checks that raise_fatal_error
 * ends the program whether or not a handler is set. The death tests run the raising call in a
 * child process, where the abort can be watched without ending the test run.
 */
#include "errors/fatal_error.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string_view>

namespace plixen {
namespace {

TEST(FatalErrorTest, EveryNumberHasTheBoardsOwnMessage) {
  struct Case {
    ErrorNumber number;
    int value;
    std::string_view message;
  };
  // The values are spelled out beside the enumerators, so a renumbered enumerator fails here even
  // if its message still fits.
  const Case cases[] = {
      {ErrorNumber::device_timeout, 24, "Device timeout"},
      {ErrorNumber::device_fault, 25, "Device fault"},
      {ErrorNumber::out_of_paper, 27, "Out of paper"},
      {ErrorNumber::file_not_found, 53, "File not found"},
      {ErrorNumber::device_io_error, 57, "Device I/O error"},
      {ErrorNumber::bad_record_length, 59, "Bad record length"},
      {ErrorNumber::bad_record_number, 63, "Bad record number"},
      {ErrorNumber::too_many_files, 67, "Too many files"},
      {ErrorNumber::device_unavailable, 68, "Device unavailable"},
      {ErrorNumber::permission_denied, 70, "Permission denied"},
      {ErrorNumber::disk_not_ready, 71, "Disk not ready"},
      {ErrorNumber::disk_media_error, 72, "Disk-media error"},
      {ErrorNumber::advanced_feature_unavailable, 73, "Advanced feature unavailable"},
      {ErrorNumber::path_file_access_error, 75, "Path/File access error"},
      {ErrorNumber::path_not_found, 76, "Path not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.number), c.value);
    EXPECT_EQ(error_message(c.number), c.message) << c.value;
  }
}

// Comes back to its caller, which leaves raise_fatal_error itself to stop the program.
void returning_handler(ErrorNumber, Location, const FailureDetail&) {}

TEST(FatalErrorDeathTest, WithoutHandlerSaysWhatWasRaisedAndAborts) {
  set_fatal_handler(nullptr);
  EXPECT_EXIT(raise_fatal_error(ErrorNumber::bad_record_number, location::read_database),
              testing::KilledBySignal(SIGABRT), "^Bad record number at 0001:0040\n$");
}

TEST(FatalErrorDeathTest, AHandlerThatReturnsStillStopsTheProgram) {
  // The handler is set inside the statement, so it exists only in the child process. Both halves
  // of the location print as four hex digits with leading zeros: 0x00EF becomes 00EF.
  EXPECT_EXIT(
      {
        set_fatal_handler(returning_handler);
        raise_fatal_error(ErrorNumber::path_not_found, Location{0xABCD, 0x00EF});
      },
      testing::KilledBySignal(SIGABRT), "^Path not found at ABCD:00EF\n$");
}

}  // namespace
}  // namespace plixen
