// The printer channel against a scripted device: when it opens, what it
// writes and how, and what every device answer ends as.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "printer/printer_channel.h"

#include "support/fake_printer_device.h"
#include "support/fatal_catcher.h"
#include "support/files.h"

namespace plixen {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::device_fd;
using test::FakeDevice;
using test::ready_status;
using testing::Each;
using testing::ElementsAre;
using testing::Le;

using Fatal = test::FatalError;

// Sets up a device path and a catchable fatal error for each test. The device is a fake that logs
// calls and answers from a script, so no printer is needed. A channel uses its device until it is
// destroyed, so tests create the device first.
class PrinterChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PLIXEN_PRINTER", "/dev/usb/lp3", 1);
    // Lets a fatal error come back as a value, so a test can go on to check the channel after it.
    set_fatal_handler(test::throwing_fatal_handler);
  }
  void TearDown() override {
    // The handler and the setting belong to the whole process, so they are undone for the tests
    // that follow.
    set_fatal_handler(nullptr);
    ::unsetenv("PLIXEN_PRINTER");
  }

  // Runs `action` on `channel`; the fatal error it ends with, if any.
  template <typename Action>
  static std::optional<Fatal> failure_of(Action action) {
    // The action captures its own channel. The result is empty if it returns normally.
    return test::fatal_from(action);
  }

  void expect_failure(ErrorNumber number, Location where, const std::optional<Fatal>& fatal) {
    // This leaves only the helper, not the test that called it, so the test's later checks still
    // run.
    ASSERT_TRUE(fatal.has_value()) << "no fatal error";
    EXPECT_EQ(fatal->number, number) << error_message(fatal->number);
    EXPECT_EQ(fatal->where.segment, where.segment);
    EXPECT_EQ(fatal->where.offset, where.offset);
  }

  // New for every test. Tests that loop over cases make a `fresh` one per case, so that logs,
  // scripts and the clock start from nothing.
  FakeDevice device;
};

TEST_F(PrinterChannelTest, OpensAtTheFirstByteAndNotBefore) {
  PrinterChannel channel(device);
  // Text with no bytes must not open the device, or a run that prints nothing would still need a
  // printer.
  channel.send_text("");
  EXPECT_FALSE(channel.is_open());
  EXPECT_TRUE(device.calls.empty());

  channel.send_text("L");
  EXPECT_TRUE(channel.is_open());
  EXPECT_EQ(device.path_seen, "/dev/usb/lp3");
  // O_NONBLOCK makes a full device answer EAGAIN instead of blocking, which is what lets the
  // channel keep its own time limit.
  EXPECT_EQ(device.open_flags, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // An ordinary character device: no terminal modes, no printer ioctls.
  EXPECT_THAT(device.calls, ElementsAre("stat", "open", "fstat", "write"));

  EXPECT_FALSE(channel.close());
  // close() returns a failure or nothing; a second call has nothing left to do and does not reach
  // the device.
  EXPECT_FALSE(channel.close());
  EXPECT_FALSE(channel.is_open());
  EXPECT_EQ(device.closes, 1);
}

// A run that ends before its list does (a failure of a record file, say)
// drops the print command's job: the command is killed before its input
// ends, so it never takes the part it got for the whole list.
TEST_F(PrinterChannelTest, ACommandsJobClosedBeforeTheListIsCompleteIsDropped) {
  test::ScratchDir scratch;
  // The command makes this file after cat has seen the end of its input without failing, so its
  // existence tells whether the job ran to its end.
  const std::string done = scratch.path("done");
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "stopped short");
    ::unlink(done.c_str());
    ::setenv("PLIXEN_PRINTER", ("|cat > /dev/null && touch '" + done + "'").c_str(), 1);
    PrinterChannel channel(device);
    channel.send_text("Conference 0001");
    channel.end_line();
    // This call is the only difference between the two passes.
    if (complete) channel.list_complete();
    EXPECT_FALSE(channel.close());
    EXPECT_FALSE(channel.is_open());
    // Looked at right after close(), so close() must have waited for the command to finish or be
    // killed.
    EXPECT_EQ(::access(done.c_str(), F_OK) == 0, complete);
  }
}

TEST_F(PrinterChannelTest, ANeverOpenedChannelClosesQuietly) {
  {
    // The inner block ends the channel before the check, so its destructor is covered as well.
    PrinterChannel channel(device);
    EXPECT_FALSE(channel.close());
  }
  EXPECT_TRUE(device.calls.empty());
}

TEST_F(PrinterChannelTest, EachByteIsItsOwnWriteAndACarriageReturnBringsALineFeed) {
  PrinterChannel channel(device);
  // The length is given because the text contains a zero byte, at which a plain literal would end.
  const std::string field = std::string("ab\rc\0\xff", 6);
  channel.send_text(field);
  channel.end_line();
  // Six bytes in and nine out: the carriage return brings a line feed, and end_line adds two
  // bytes. Zero and 0xFF pass unchanged.
  EXPECT_EQ(device.written, std::string("ab\r\nc\0\xff\r\n", 9));
  EXPECT_EQ(device.writes, 9);
}

// The setting chooses one sink at the open, and the line discipline is the
// same over either: a command gets the device's bytes and never touches it.
TEST_F(PrinterChannelTest, TheSettingChoosesDeviceOrCommandAndBothGetTheSameBytes) {
  test::ScratchDir scratch;
  const std::string taken = scratch.path("taken");
  const std::string field = std::string("ab\rc", 4) + std::string(line_width, 'x');
  // After the carriage return, c takes column 1 and line_width - 1 of the x's fill the line. The
  // last x goes onto the next line, which end_line closes.
  const std::string expected = "ab\r\nc" + std::string(line_width - 1, 'x') + "\r\nx\r\n";
  // The device pass has to come first, as the setting made for the command stays in place until
  // TearDown.
  for (const bool command : {false, true}) {
    SCOPED_TRACE(command ? "command" : "device");
    test::FakeDevice fresh;
    if (command) ::setenv("PLIXEN_PRINTER", ("|cat > '" + taken + "'").c_str(), 1);
    PrinterChannel channel(fresh);
    channel.send_text(field);
    channel.end_line();
    // Needed for the command, whose job would otherwise be dropped at the close.
    channel.list_complete();
    EXPECT_FALSE(channel.close());
    EXPECT_EQ(command ? test::read_file(taken) : fresh.written, expected);
    EXPECT_EQ(fresh.calls.empty(), command);
  }
}

TEST_F(PrinterChannelTest, ColumnFollowsPrintableBytesAndBreaksAtTheLineWidth) {
  struct Case {
    std::string text;
    // Where the text should leave the column, from 0 to 79; a line that reaches 80 has already
    // been broken and is back at 0.
    int column;
    std::string out;
  };
  const std::string full(80, 'x');
  // Take 79 x's, a backspace and yz: the column goes 79, 78, 79 and then 80, which breaks the line
  // and leaves 0. Bytes 0x7F and above count as printable, so three of them give column 3.
  const Case cases[] = {
      {"abc", 3, "abc"},
      {"ab\r", 0, "ab\r\n"},
      // Backspace takes one back, never below 0; other codes count nothing.
      {"ab\b", 1, "ab\b"},
      {"\b\b", 0, "\b\b"},
      {"a\n\t\x0c\x1b", 1, "a\n\t\x0c\x1b"},
      {"\x7f\x80\xff", 3, "\x7f\x80\xff"},
      // The 80th printable character ends the line by itself.
      {std::string(79, 'x'), 79, std::string(79, 'x')},
      {full, 0, full + "\r\n"},
      {full + "y", 1, full + "\r\ny"},
      {std::string(79, 'x') + "\b" + "yz", 0, std::string(79, 'x') + "\byz\r\n"},
      {std::string(40, 'x') + "\r" + std::string(79, 'y'), 79,
       std::string(40, 'x') + "\r\n" + std::string(79, 'y')},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    PrinterChannel channel(fresh);
    channel.send_text(c.text);
    EXPECT_EQ(fresh.written, c.out) << testing::PrintToString(c.text);
    // The column shows in where the line breaks: as many printable bytes
    // more as make the line width end the line.
    const std::string rest(static_cast<std::size_t>(80 - c.column), 'z');
    channel.send_text(rest);
    EXPECT_EQ(fresh.written, c.out + rest + "\r\n") << testing::PrintToString(c.text);
  }
}

TEST_F(PrinterChannelTest, ANonCharacterDeviceIsNeverOpened) {
  // Opening can itself have effects or wait, so the type is judged from the path, and the log must
  // stop at stat.
  for (mode_t mode :
       {S_IFIFO | 0600, S_IFSOCK | 0600, S_IFREG | 0600, S_IFDIR | 0700, S_IFBLK | 0600}) {
    FakeDevice fresh;
    fresh.mode = mode;
    PrinterChannel channel(fresh);
    expect_failure(ErrorNumber::device_unavailable, location::printer_open,
                   failure_of([&] { channel.send_text("L"); }));
    EXPECT_THAT(fresh.calls, ElementsAre("stat")) << std::oct << mode;
  }
  // A path that cannot be examined is unavailable whatever the reason. EACCES counts as that here,
  // while the same errno from the open is permission denied. end_line also opens the channel, as
  // it too sends bytes.
  for (int error : {ENOENT, ENOTDIR, ELOOP, EACCES}) {
    FakeDevice fresh;
    fresh.stat_error = error;
    PrinterChannel channel(fresh);
    expect_failure(ErrorNumber::device_unavailable, location::printer_open,
                   failure_of([&] { channel.end_line(); }));
    EXPECT_THAT(fresh.calls, ElementsAre("stat")) << error;
  }
}

TEST_F(PrinterChannelTest, RefusedOpens) {
  struct Case {
    int error;
    ErrorNumber expected;
  };
  // The three refusals that mean somebody else may use the device, or this user may not, are
  // permission denied; the other errors here make it unavailable.
  const Case cases[] = {
      {EACCES, ErrorNumber::permission_denied},  {EPERM, ErrorNumber::permission_denied},
      {EBUSY, ErrorNumber::permission_denied},   {ENXIO, ErrorNumber::device_unavailable},
      {ENODEV, ErrorNumber::device_unavailable}, {ENOENT, ErrorNumber::device_unavailable},
      {EIO, ErrorNumber::device_unavailable},    {EISDIR, ErrorNumber::device_unavailable},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    fresh.open_error = c.error;
    PrinterChannel channel(fresh);
    expect_failure(c.expected, location::printer_open, failure_of([&] { channel.send_text("L"); }));
    // No close in the log, since a refused open gives no descriptor.
    EXPECT_THAT(fresh.calls, ElementsAre("stat", "open")) << c.error;
    EXPECT_FALSE(channel.is_open());
  }
}

TEST_F(PrinterChannelTest, APathThatChangedAfterTheCheckIsClosedUnwritten) {
  // stat sees a character device but fstat, on the opened descriptor, sees a FIFO. The second look
  // is needed because the path may be replaced between the two calls.
  device.mode_after_open = S_IFIFO | 0600;
  PrinterChannel channel(device);
  expect_failure(ErrorNumber::device_unavailable, location::printer_open,
                 failure_of([&] { channel.send_text("L"); }));
  EXPECT_THAT(device.calls, ElementsAre("stat", "open", "fstat", "close"));
}

TEST_F(PrinterChannelTest, ATerminalIsMadeRawBeforeTheFirstByteAndRestoredAtClose) {
  device.be_tty();
  PrinterChannel channel(device);
  channel.send_text("L");
  // The old modes are read before the new ones are set, as they are needed again at the close, and
  // the first byte waits for both.
  EXPECT_THAT(device.calls,
              ElementsAre("stat", "open", "fstat", "tcgetattr", "tcsetattr now", "write"));
  // With output processing left on, the terminal would add carriage returns of its own to the line
  // feeds the channel sends.
  EXPECT_EQ(device.modes_set.c_oflag & OPOST, 0u);
  EXPECT_EQ(device.modes_set.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(device.modes_set.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Eight bits and no parity, so bytes above 0x7F go out whole.
  EXPECT_EQ(device.modes_set.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));

  EXPECT_FALSE(channel.close());
  // The modes the fake started with. They must go back before the close, while the descriptor
  // still works.
  EXPECT_EQ(device.modes_set.c_oflag, static_cast<tcflag_t>(OPOST | ONLCR));
  EXPECT_EQ(device.calls.back(), "close");
}

TEST_F(PrinterChannelTest, ATerminalThatRefusesRawModeIsUnavailable) {
  // First reading the modes fails, then setting them. Either way no byte is sent and the
  // descriptor is closed.
  for (bool fail_get : {true, false}) {
    FakeDevice fresh;
    fresh.be_tty();
    (fail_get ? fresh.tcgetattr_error : fresh.tcsetattr_error) = EIO;
    PrinterChannel channel(fresh);
    expect_failure(ErrorNumber::device_unavailable, location::printer_open,
                   failure_of([&] { channel.send_text("L"); }));
    EXPECT_EQ(fresh.writes, 0);
    EXPECT_EQ(fresh.closes, 1);
  }
}

TEST_F(PrinterChannelTest, AParallelPortReportsErrorsAtOnceAndGetsItsFlagBack) {
  device.be_lp();
  {
    // Ends without a call to close(), so it is the destructor that puts the flag back.
    PrinterChannel channel(device);
    channel.send_text("L");
    EXPECT_THAT(device.calls,
                ElementsAre("stat", "open", "fstat", "LPGETFLAGS", "LPABORT", "write"));
  }
  // LPABORT with 1 makes the driver give up on an error instead of retrying by itself; with 0 it
  // goes back to how it was.
  EXPECT_THAT(device.abort_args, ElementsAre(1, 0));
  ASSERT_GE(device.calls.size(), 2u);
  EXPECT_EQ(device.calls[device.calls.size() - 2], "LPABORT");
  EXPECT_EQ(device.calls.back(), "close");

  // Already set by the operator: left as it is, before and after.
  FakeDevice set;
  // LPGETFLAGS reports the flag as already set, so the channel must neither set it nor clear it at
  // the end.
  set.be_lp();
  set.lp_flags = LP_ABORT | LP_CAREFUL;
  {
    PrinterChannel channel(set);
    channel.send_text("L");
  }
  EXPECT_TRUE(set.abort_args.empty());
}

TEST_F(PrinterChannelTest, LaterWritesAfterAFailureStillPutTheFlagBack) {
  device.be_lp();
  // `then` is the answer to every write once `answers` is used up, here from the first byte on.
  device.then = ENOSPC;
  PrinterChannel channel(device);
  expect_failure(ErrorNumber::out_of_paper, location::printer_write,
                 failure_of([&] { channel.send_text("L"); }));
  // The write failure has been reported already, so the close reports nothing, but it still
  // restores the flag and closes.
  EXPECT_FALSE(channel.close());
  EXPECT_THAT(device.abort_args, ElementsAre(1, 0));
  EXPECT_EQ(device.closes, 1);
}

TEST_F(PrinterChannelTest, WriteErrorsAreReportedOnceAndNeverRetried) {
  enum class Kind { other, tty, lp, usblp };
  struct Case {
    Kind kind;
    int error;
    int status;  // -1: the driver cannot give it
    ErrorNumber expected;
    // Just EIO on the two printer drivers leads to a status query. EIO elsewhere has no status to
    // ask for, and ENOSPC already says that the paper is out.
    bool asks_status;
  };
  // In the status, LP_POUTPA means out of paper. LP_PERRORP is active low, so a status without it
  // is a fault, as with LP_PBUSY | LP_PSELECD. With it but without LP_PSELECD, the printer is not
  // selected and the error is a timeout. If the status cannot be had, the error stays an I/O
  // error.
  const Case cases[] = {
      {Kind::other, ENOSPC, 0, ErrorNumber::out_of_paper, false},
      {Kind::other, EIO, 0, ErrorNumber::device_io_error, false},
      {Kind::tty, EIO, 0, ErrorNumber::device_io_error, false},
      {Kind::other, EINVAL, 0, ErrorNumber::device_unavailable, false},
      {Kind::other, EPERM, 0, ErrorNumber::permission_denied, false},
      {Kind::lp, EBUSY, 0, ErrorNumber::permission_denied, false},
      {Kind::other, EPIPE, 0, ErrorNumber::device_io_error, false},
      {Kind::usblp, ENODEV, 0, ErrorNumber::device_unavailable, false},
      {Kind::lp, ENOSPC, 0, ErrorNumber::out_of_paper, false},
      {Kind::lp, EIO, ready_status, ErrorNumber::device_io_error, true},
      {Kind::lp, EIO, ready_status | LP_POUTPA, ErrorNumber::out_of_paper, true},
      {Kind::lp, EIO, LP_PBUSY | LP_PERRORP, ErrorNumber::device_timeout, true},
      {Kind::lp, EIO, LP_PBUSY | LP_PSELECD, ErrorNumber::device_fault, true},
      {Kind::lp, EIO, -1, ErrorNumber::device_io_error, true},
      {Kind::usblp, EIO, LP_PSELECD, ErrorNumber::device_fault, true},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    if (c.kind == Kind::tty) fresh.be_tty();
    if (c.kind == Kind::lp) fresh.be_lp();
    if (c.kind == Kind::usblp) fresh.be_usblp();
    // The first byte is taken and the second meets the error. Two writes in all therefore prove
    // that the failed one was not repeated, which could print a byte twice.
    fresh.answers = {0};
    fresh.then = c.error;
    if (c.status < 0) fresh.status_error = EIO;
    fresh.status = c.status;
    PrinterChannel channel(fresh);
    expect_failure(c.expected, location::printer_write,
                   failure_of([&] { channel.send_text("AB"); }));
    EXPECT_EQ(fresh.written, "A") << c.error;
    EXPECT_EQ(fresh.writes, 2) << c.error;
    // Exactly once: a second query would count as a failure too.
    const bool asked = std::count(fresh.calls.begin(), fresh.calls.end(), "LPGETSTATUS") == 1;
    EXPECT_EQ(asked, c.asks_status) << c.error;
  }
}

TEST_F(PrinterChannelTest, AWriteThatTakesNothingIsUnavailable) {
  // -1 scripts a write that reports no error but takes no byte. Repeating it could go on for ever,
  // so a single one ends the print.
  device.then = -1;
  PrinterChannel channel(device);
  expect_failure(ErrorNumber::device_unavailable, location::printer_write,
                 failure_of([&] { channel.send_text("L"); }));
  EXPECT_EQ(device.writes, 1);
}

TEST_F(PrinterChannelTest, AnInterruptedWriteIsMadeAgain) {
  // Three writes for A and two for B. An interrupted write took nothing, so making it again cannot
  // print a byte twice.
  device.answers = {EINTR, EINTR, 0, EINTR, 0};
  PrinterChannel channel(device);
  channel.send_text("AB");
  EXPECT_EQ(device.written, "AB");
  EXPECT_EQ(device.writes, 5);
}

TEST_F(PrinterChannelTest, APrinterThatTakesNothingForThirtySecondsIsNotReady) {
  // One byte gets through first, so the limit is seen to apply in the middle of a text.
  device.answers = {0};
  device.then = EAGAIN;
  PrinterChannel channel(device);
  expect_failure(ErrorNumber::device_timeout, location::printer_write,
                 failure_of([&] { channel.send_text("AB"); }));
  EXPECT_EQ(device.written, "A");
  // The fake's clock moves with the waits asked of it, so the thirty seconds take no real time.
  EXPECT_EQ(device.clock - PrinterDevice::Clock::time_point{}, seconds{30});
  // It waits in the kernel for room, in slices, never spinning.
  EXPECT_THAT(device.poll_timeouts, Each(Le(50)));
  // 600 slices of 50 ms make the 30 s.
  EXPECT_EQ(device.poll_timeouts.size(), 600u);
  EXPECT_TRUE(device.pauses.empty());
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "LPGETSTATUS"), 0);
}

TEST_F(PrinterChannelTest, TheLimitIsThatOfEachByte) {
  // 29 s of refusals before each of three bytes: slow, but never stuck.
  device.answers.assign(580, EAGAIN);
  // 580 refusals at 50 ms each come to 29 s, one second inside the limit, and then the byte is
  // taken.
  device.answers.push_back(0);
  device.answers.insert(device.answers.end(), 580, EAGAIN);
  device.answers.push_back(0);
  device.answers.insert(device.answers.end(), 580, EAGAIN);
  device.answers.push_back(0);
  PrinterChannel channel(device);
  channel.send_text("ABC");
  EXPECT_EQ(device.written, "ABC");
  // Three times 29 s, well over 30 s in all, so the limit must start again with each byte taken.
  EXPECT_EQ(device.clock - PrinterDevice::Clock::time_point{}, seconds{87});
}

TEST_F(PrinterChannelTest, ABusyParallelPortIsPacedAndItsStatusReadAtTheDeadline) {
  struct Case {
    int status;
    ErrorNumber expected;
  };
  // Here the status, not the EAGAIN, decides the error. Paper out comes before busy, and a missing
  // LP_PERRORP is a fault.
  const Case cases[] = {
      {LP_PSELECD | LP_PERRORP, ErrorNumber::device_timeout},  // busy: no printer, or stuck
      {LP_PSELECD | LP_PERRORP | LP_POUTPA, ErrorNumber::out_of_paper},
      {LP_PERRORP, ErrorNumber::device_timeout},
      {LP_PSELECD, ErrorNumber::device_fault},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    fresh.be_lp();
    fresh.then = EAGAIN;
    fresh.status = c.status;
    PrinterChannel channel(fresh);
    expect_failure(c.expected, location::printer_write, failure_of([&] { channel.end_line(); }));
    // The driver has no poll: it is paced by short pauses instead.
    EXPECT_TRUE(fresh.poll_timeouts.empty());
    // At 10 ms each, it takes 3000 pauses to reach the limit.
    EXPECT_THAT(fresh.pauses, Each(milliseconds{10}));
    EXPECT_EQ(fresh.clock - PrinterDevice::Clock::time_point{}, seconds{30});
    // The last call, so the status is that of the printer at the deadline and not at the first
    // refusal.
    EXPECT_EQ(fresh.calls.back(), "LPGETSTATUS");
    EXPECT_EQ(fresh.written, "");
  }
}

TEST_F(PrinterChannelTest, AUsbPrinterFinishesItsLastByteBeforeClose) {
  device.be_usblp();
  // POLLOUT tells that the driver has room again, meaning that the last byte has gone.
  device.poll_revents = POLLOUT;
  PrinterChannel channel(device);
  channel.send_text("L");
  EXPECT_FALSE(channel.close());
  // The poll stands between the write and the close. Closing without it could lose a byte still on
  // its way, or a failure to print it.
  EXPECT_THAT(device.calls, ElementsAre("stat", "open", "fstat", "write", "poll", "close"));
}

TEST_F(PrinterChannelTest, AUsbPrinterThatFailsAtTheEnd) {
  struct Case {
    short revents;
    int status;
    ErrorNumber expected;
  };
  // A hang-up means unplugged, even with a ready status. After POLLERR the status picks between
  // paper and an I/O error. No events at all means the wait ran out, which is a timeout unless the
  // status shows a fault.
  const Case cases[] = {
      {POLLHUP, ready_status, ErrorNumber::device_unavailable},  // unplugged
      {POLLERR | POLLOUT, ready_status | LP_POUTPA, ErrorNumber::out_of_paper},
      {POLLERR, ready_status, ErrorNumber::device_io_error},
      {0, ready_status, ErrorNumber::device_timeout},
      {0, LP_PSELECD, ErrorNumber::device_fault},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    fresh.be_usblp();
    fresh.poll_revents = c.revents;
    fresh.status = c.status;
    PrinterChannel channel(fresh);
    channel.send_text("L");
    // At the close a failure is handed back and not raised, so the send itself has to succeed
    // first.
    expect_failure(c.expected, location::printer_close, test::handed_back(channel.close()));
    // Closed before the report, which then finds nothing left to close.
    EXPECT_EQ(fresh.closes, 1);
    EXPECT_FALSE(channel.is_open());
    // The failure is reported once; asking again finds the channel closed.
    EXPECT_FALSE(channel.close());
    EXPECT_EQ(fresh.closes, 1);
  }
}

TEST_F(PrinterChannelTest, AFailedUsbPrinterIsNotWaitedForAtClose) {
  device.be_usblp();
  device.then = ENODEV;
  PrinterChannel channel(device);
  expect_failure(ErrorNumber::device_unavailable, location::printer_write,
                 failure_of([&] { channel.send_text("L"); }));
  EXPECT_FALSE(channel.close());
  // The write has already failed, so waiting for the last byte would only hold up the end of the
  // run.
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "poll"), 0);
  EXPECT_EQ(device.closes, 1);
}

// What the account on standard error names: the device as given, and the
// errno that stands for the failure (one the system gave, where it gave one).
TEST_F(PrinterChannelTest, FailuresNameThePrinterAndTheSystemsReason) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the set-ups capture nothing.
    void (*set_up)(FakeDevice&);
    int error;
  };
  // Where the system gave no errno, one is chosen: EISDIR for a directory, ENODEV for a FIFO or a
  // write that takes nothing, ETIMEDOUT when the limit runs out, although the device kept saying
  // EAGAIN. Paper out on a parallel port keeps the write's EIO, even though the status gave the
  // error its number.
  const Case cases[] = {
      {"no such path", [](FakeDevice& d) { d.stat_error = ENOENT; }, ENOENT},
      {"a directory", [](FakeDevice& d) { d.mode = S_IFDIR | 0700; }, EISDIR},
      {"a FIFO", [](FakeDevice& d) { d.mode = S_IFIFO | 0600; }, ENODEV},
      {"open refused", [](FakeDevice& d) { d.open_error = EACCES; }, EACCES},
      {"not raw",
       [](FakeDevice& d) {
         d.be_tty();
         d.tcsetattr_error = EIO;
       },
       EIO},
      {"out of paper", [](FakeDevice& d) { d.then = ENOSPC; }, ENOSPC},
      {"takes nothing", [](FakeDevice& d) { d.then = -1; }, ENODEV},
      {"not ready", [](FakeDevice& d) { d.then = EAGAIN; }, ETIMEDOUT},
      {"paper out on a parallel port",
       [](FakeDevice& d) {
         d.be_lp();
         d.then = EIO;
         d.status = ready_status | LP_POUTPA;
       },
       EIO},
  };
  for (const Case& c : cases) {
    FakeDevice fresh;
    c.set_up(fresh);
    PrinterChannel channel(fresh);
    const std::optional<Fatal> fatal = failure_of([&] { channel.send_text("L"); });
    ASSERT_TRUE(fatal.has_value()) << c.what;
    EXPECT_EQ(fatal->subject, "/dev/usb/lp3") << c.what;
    EXPECT_EQ(fatal->error, c.error) << c.what;
  }

  // At the close, a USB printer unplugged before its last byte went out.
  device.be_usblp();
  // A hang-up is an event and not an errno, so ENODEV stands for it.
  device.poll_revents = POLLHUP;
  PrinterChannel channel(device);
  channel.send_text("L");
  const std::optional<Fatal> fatal = test::handed_back(channel.close());
  ASSERT_TRUE(fatal.has_value());
  EXPECT_EQ(fatal->subject, "/dev/usb/lp3");
  EXPECT_EQ(fatal->error, ENODEV);
}

}  // namespace
}  // namespace plixen
