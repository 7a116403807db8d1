/*
 * Checks the exact one-line messages built from errno values. A missing file gives just its name
 * and the reason, while a fatal error leads with the text of its ErrorNumber and puts the file or
 * device and the reason in parentheses.
 */
#include "app/error_line.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace plixen {
namespace {

TEST(ErrorLineTest, AMissingFileInTheFormOfLinuxTools) {
  EXPECT_EQ(missing_file_error_line("database.cfg", ENOENT),
            "plixen: database.cfg: No such file or directory");
  EXPECT_EQ(missing_file_error_line("main.cfg", EACCES), "plixen: main.cfg: Permission denied");
  EXPECT_EQ(missing_file_error_line("database.cfg", EISDIR),
            "plixen: database.cfg: Is a directory");
}

TEST(ErrorLineTest, AFatalErrorWithWhatFailedAndWhy) {
  struct Case {
    ErrorNumber number;
    // An empty path or an errno of 0 means unknown. With {"/dev/lp0", 0} the colon goes too,
    // leaving "(/dev/lp0)"; with {} the parentheses go as well.
    FailureDetail detail;
    const char* line;
  };
  const Case cases[] = {
      {ErrorNumber::out_of_paper,
       {"/dev/lp0", ENOSPC},
       "plixen: Out of paper (/dev/lp0: No space left on device)"},
      {ErrorNumber::file_not_found,
       {"database.cfg", ENOENT},
       "plixen: File not found (database.cfg: No such file or directory)"},
      {ErrorNumber::device_timeout,
       {"/dev/ttyS0", ETIMEDOUT},
       "plixen: Device timeout (/dev/ttyS0: Connection timed out)"},
      // Whatever part a failure does not know is left out.
      {ErrorNumber::device_fault, {"/dev/lp0", 0}, "plixen: Device fault (/dev/lp0)"},
      {ErrorNumber::device_io_error, {"", EIO}, "plixen: Device I/O error (Input/output error)"},
      {ErrorNumber::bad_record_length, {}, "plixen: Bad record length"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fatal_error_line(c.number, c.detail), c.line);
  }
}

}  // namespace
}  // namespace plixen
