/*
 * Checks the fatal report line character for character: both address numbers are padded to four
 * upper-case hex digits, so 0x1 reads 0001.
 */
#include "app/fatal_report.h"

#include <gtest/gtest.h>

namespace plixen {
namespace {

TEST(FatalReportTest, LineHasTheFixedForm) {
  EXPECT_EQ(fatal_report_line(ErrorNumber::device_timeout, {0x0002, 0x00AB}),
            "Device timeout in module PLIXEN   at address 0002:00AB");
  EXPECT_EQ(fatal_report_line(ErrorNumber::path_file_access_error, {0xBEEF, 0x1}),
            "Path/File access error in module PLIXEN   at address BEEF:0001");
}

}  // namespace
}  // namespace plixen
