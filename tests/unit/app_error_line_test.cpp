#include "app/error_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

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
    FailureDetail detail;
    const char* line;
  };
  const Case cases[] = {
      {ErrorNumber::out_of_paper,
       {"/dev/lp0", ENOSPC, ""},
       "plixen: Out of paper (/dev/lp0: No space left on device)"},
      {ErrorNumber::file_not_found,
       {"database.cfg", ENOENT, ""},
       "plixen: File not found (database.cfg: No such file or directory)"},
      {ErrorNumber::device_timeout,
       {"/dev/ttyS0", ETIMEDOUT, ""},
       "plixen: Device timeout (/dev/ttyS0: Connection timed out)"},
      // Whatever part a failure does not know is left out.
      {ErrorNumber::device_fault, {"/dev/lp0", 0, ""}, "plixen: Device fault (/dev/lp0)"},
      {ErrorNumber::device_io_error,
       {"", EIO, ""},
       "plixen: Device I/O error (Input/output error)"},
      {ErrorNumber::bad_record_length, {}, "plixen: Bad record length"},
      // A hint comes last, after what failed and why.
      {ErrorNumber::device_unavailable,
       {"/dev/lp0", ENOENT, "PLIXEN_PRINTER chooses the printer"},
       "plixen: Device unavailable (/dev/lp0: No such file or directory); PLIXEN_PRINTER chooses "
       "the printer"},
      {ErrorNumber::device_unavailable,
       {"", 0, "PLIXEN_PRINTER chooses the printer"},
       "plixen: Device unavailable; PLIXEN_PRINTER chooses the printer"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fatal_error_line(c.number, c.detail), c.line);
  }
}

// What an argument, a directory or a printer's path shows as in a message:
// no byte that could drive a terminal goes out as it is. The expected
// texts are written out by hand from the escapes a shell's $'...' reads
// back.
TEST(ErrorLineTest, OutsideBytesAreShownEscaped) {
  const struct {
    std::string_view bytes;
    std::string_view shown;
  } cases[] = {
      {"plain -x /srv/bbs ~'\"\"", "plain -x /srv/bbs ~'\"\""},
      {"back\\slash", "back\\\\slash"},
      // A title set, a bell, a colour change: the terminal sees none of them.
      {"-\x1b]0;title\a", "-\\e]0;title\\a"},
      {"\x1b[31mred", "\\e[31mred"},
      {"\b\t\n\v\f\r", "\\b\\t\\n\\v\\f\\r"},
      {std::string_view("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
      // Raw C1 bytes and the C1 controls in UTF-8 (U+0080, U+009B, U+009F).
      {"\x9b"
       "31m\x80\x9f",
       "\\x9b"
       "31m\\x80\\x9f"},
      {"\xc2\x80\xc2\x9b\xc2\x9f", "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
      // Printable characters of two, three and four bytes stay as they are,
      // from the first after the C1 controls to the last code point.
      {"\xc2\xa0\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
       "\xc2\xa0\xc3\xa9t\xc3\xa9 \xe2\x94\x80 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
      // Not UTF-8: a Latin-1 name, overlong forms, a surrogate, past
      // U+10FFFF, a character cut short, a lone continuation byte.
      {"caf\xe9", "caf\\xe9"},
      {"\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf",
       "\\xc0\\xaf\\xc1\\xbf\\xe0\\x80\\xaf\\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80\xf5\x80", "\\xf4\\x90\\x80\\x80\\xf5\\x80"},
      {"\xe2\x94", "\\xe2\\x94"},
      {"\xe2\x94x", "\\xe2\\x94x"},
      {"\xe2\x1b[m", "\\xe2\\e[m"},
      {"\xa9", "\\xa9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escaped_text(c.bytes), c.shown) << c.shown;
  }
}

// Every message that echoes outside bytes escapes them.
TEST(ErrorLineTest, EachLineEscapesWhatItEchoes) {
  EXPECT_EQ(missing_file_error_line("/srv/\x1b[2J", ENOENT),
            "plixen: /srv/\\e[2J: No such file or directory");
  EXPECT_EQ(fatal_error_line(ErrorNumber::device_unavailable, {"/dev/\x9b"
                                                               "5i",
                                                               ENOENT, ""}),
            "plixen: Device unavailable (/dev/\\x9b"
            "5i: No such file or directory)");
}

}  // namespace
}  // namespace plixen
