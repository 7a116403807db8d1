// Printer mode against real devices: a pseudo-terminal slave stands in for
// the printer, so the bytes the program sends are read back exactly, and
// the devices and paths Linux offers give each failure the operator can meet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/files.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

// The hex escape ends at the backslash of \r, so the line is three bytes: form feed, carriage
// return, line feed.
const std::string form_feed_line = "\x0c\r\n";

// Printer output worked out from the conferences: pages of 50 rows under
// the header and an empty line, a form-feed line before every later page,
// a new page started after a 50th row even when it was the last.
std::string expected_printout(const std::vector<Conference>& all) {
  // With no conferences the loop never runs and these two lines are the whole printout, as the
  // empty-database test expects.
  std::string out = header + crlf + crlf;
  for (std::size_t i = 0; i < all.size(); ++i) {
    out += expected_row(all[i]) + crlf;
    // Counting from i + 1 puts the break after the row just added: 50 rows break at i = 49 and end
    // on a bare header, while 120 rows break after rows 50 and 100.
    if ((i + 1) % 50 == 0) out += form_feed_line + header + crlf + crlf;
  }
  return out;
}

// Runs the program in the board's directory with its output captured and PLIXEN_PRINTER set to the
// given path. The default limit of 20 seconds is shorter than the thirty seconds a stopped printer
// takes to be reported, so a test of that wait must pass a longer one.
RunResult print_to(const Board& board, const std::string& printer,
                   std::vector<std::string> args = {"/P"}, int timeout_ms = 20000) {
  RunOptions options;
  options.dir = board.dir();
  options.args = std::move(args);
  options.env = {{"PLIXEN_PRINTER", printer}};
  options.timeout_ms = timeout_ms;
  return run_redirected(options);
}

// Whether a process other than this one has `path` open.
bool held_by_another_process(const std::string& path) {
  // The test process is skipped so that a descriptor of its own on the same path does not count as
  // the program having opened it.
  const std::filesystem::path self = std::filesystem::path("/proc") / std::to_string(::getpid());
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    if (process.path() == self) continue;
    // With an error code, a process that has exited or whose descriptors may not be listed gives
    // an empty iteration instead of an exception.
    std::error_code denied;
    for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", denied)) {
      std::error_code gone;
      // A descriptor closed since the listing yields an empty path, which matches no real one. The
      // comparison is by text, so `path` must be spelled as /proc reports it, with no symbolic
      // link in it.
      if (std::filesystem::read_symlink(fd.path(), gone) == path) return true;
    }
  }
  return false;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
long count_of(const std::string& text, const std::string& part) {
  long n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The parameter is the number of conferences on the board.
class PrintedRowsTest : public testing::TestWithParam<int> {};

TEST_P(PrintedRowsTest, PagesOfFiftyOnTheWire) {
  const int rows = GetParam();
  Board board;
  const auto conferences = numbered_conferences(rows);
  board.write_board(conferences);
  PtyPrinter printer;

  const RunResult result = print_to(board, printer.slave_path());
  const std::string printed = printer.bytes();

  EXPECT_EQ(printed, expected_printout(conferences));
  // The output starts with the header itself and is never ejected at the end.
  EXPECT_EQ(printed.rfind(header, 0), 0u);
  // Integer division gives the count of full pages: 120 rows make 2 form feeds and, with the first
  // page's, 3 headers; 49 rows make none and 1.
  EXPECT_EQ(count_of(printed, "\x0c"), rows / 50);
  EXPECT_EQ(count_of(printed, header), 1 + rows / 50);
  if (rows % 50 == 0) {
    EXPECT_TRUE(printed.ends_with(form_feed_line + header + "\r\n\r\n"));
  } else {
    // back() needs a non-empty list, and this branch has one: 0 rows would have taken the branch
    // above.
    EXPECT_TRUE(printed.ends_with(expected_row(conferences.back()) + "\r\n"));
  }
  // Nothing but the banner reaches the screen.
  EXPECT_EQ(result.out, banner_b);
  EXPECT_EQ(result.status, 0);
}

// The values sit on both sides of the page edge: 49 stays on one page, 50 fills it exactly, 51
// puts one row on the second, and 120 fills two and leaves 20 rows on a third.
INSTANTIATE_TEST_SUITE_P(Rows, PrintedRowsTest, testing::Values(1, 49, 50, 51, 120),
                         testing::PrintToStringParamName());

TEST(PrinterTest, AnEmptyDatabasePrintsTheHeaderAndSignsOff) {
  Board board;
  board.write_board({});
  PtyPrinter printer;

  const RunResult result = print_to(board, printer.slave_path());

  EXPECT_EQ(printer.bytes(), header + "\r\n\r\n");
  EXPECT_EQ(result.out, banner_b);
  EXPECT_EQ(result.status, 0);
}

TEST(PrinterTest, ACarriageReturnInAFieldIsFollowedByALineFeed) {
  Board board;
  std::vector<Conference> conferences = numbered_conferences(2);
  conferences[0].long_name = "Before\rAfter";
  // The length is given because the name holds a zero byte, at which a plain literal would be cut:
  // A, B, CR, C, D, 0 and 0xff make 7.
  conferences[1].file_name = std::string("AB\rCD\0\xff", 7);
  board.write_board(conferences);
  PtyPrinter printer;

  const RunResult result = print_to(board, printer.slave_path());

  std::string first = expected_row(conferences[0]);
  std::string second = expected_row(conferences[1]);
  // Makes sure the expected row still carries the bare carriage return. Without one, find() would
  // return npos and the replace below would throw.
  ASSERT_NE(first.find("Before\rAfter"), std::string::npos);
  // Done before the row's own line end is appended, so the carriage return found here is the one
  // inside the field.
  first.replace(first.find('\r'), 1, "\r\n");
  second.replace(second.find('\r'), 1, "\r\n");
  EXPECT_EQ(printer.bytes(), header + "\r\n\r\n" + first + "\r\n" + second + "\r\n");
  EXPECT_EQ(result.status, 0);
}

TEST(PrinterTest, MonochromeChangesNothingOnPaper) {
  Board board;
  // Sixty rows pass the 50-row edge, so the comparison covers a form feed and a second header as
  // well.
  const auto conferences = numbered_conferences(60);
  board.write_board(conferences);
  PtyPrinter plain;
  PtyPrinter mono;

  const RunResult plain_run = print_to(board, plain.slave_path(), {"/P"});
  // Both options come in one argument and in lower case, and must still select the printer.
  const RunResult mono_run = print_to(board, mono.slave_path(), {"/m/p"});

  EXPECT_EQ(mono.bytes(), plain.bytes());
  EXPECT_EQ(mono.bytes(), expected_printout(conferences));
  EXPECT_EQ(mono_run.out, banner_b);
  EXPECT_EQ(plain_run.status, 0);
  EXPECT_EQ(mono_run.status, 0);
}

TEST(PrinterTest, OutOfPaper) {
  Board board;
  board.write_board(numbered_conferences(3));

  // /dev/full can be opened, but writes to it fail with ENOSPC. The failure thus comes after the
  // open, and the address expected is 0002:0020, not the 0002:0010 of the paths turned away in the
  // next test.
  const RunResult result = print_to(board, "/dev/full");

  EXPECT_EQ(result.out, fatal_report("Out of paper", "0002:0020"));
  EXPECT_EQ(result.status, 2);
}

// Paths that are no printer: turned away before a byte, the path untouched.
TEST(PrinterTest, NothingThatIsNotAPrinterIsWrittenTo) {
  Board board;
  board.write_board(numbered_conferences(3));
  board.write_file("plain-file", "untouched");
  ::mkdir(board.path("a-directory").c_str(), 0700);
  // Nobody reads this one, so a blocking open for writing would wait for a reader; the time check
  // in the loop catches that.
  ASSERT_EQ(::mkfifo(board.path("fifo-unread").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(board.path("fifo-read").c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open before any writer exists. With this reader in place an open
  // for writing would succeed, so the program has to refuse the FIFO for what it is.
  const int fifo_reader = ::open(board.path("fifo-read").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo_reader, 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = board.path("socket");
  // Strictly less leaves room for the terminator: copy() writes none, and the zeroed address
  // supplies it.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // A pseudo-terminal slave that was never unlocked refuses the open.
  const int locked_master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(locked_master, 0);
  ASSERT_EQ(::grantpt(locked_master), 0);
  // ptsname() returns a static buffer, so the name is copied at once.
  const std::string locked_slave = ::ptsname(locked_master);

  const std::string paths[] = {
      board.path("missing"),
      board.path("plain-file"),
      board.path("plain-file/x"),
      board.path("a-directory"),
      board.path("a-directory/"),
      board.path("fifo-unread"),
      board.path("fifo-read"),
      socket_path,
      locked_slave,
  };
  for (const std::string& path : paths) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = print_to(board, path);
    // Five seconds is well under the run's own limit of 20, so a blocked open fails here by name
    // of path.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{5}) << path;
    EXPECT_FALSE(result.timed_out) << path;
    EXPECT_EQ(result.out, fatal_report("Device unavailable", "0002:0010")) << path;
    EXPECT_EQ(result.status, 2) << path;
  }
  // No byte waiting, and no writer left holding it.
  char byte;
  // A read of 0 means end of file: no data and no writer. Were a writer still holding the FIFO,
  // the non-blocking read would return -1 instead.
  EXPECT_EQ(::read(fifo_reader, &byte, 1), 0);
  EXPECT_EQ(read_file(board.path("plain-file")), "untouched");
  // An open that creates missing files would have left one here.
  EXPECT_NE(::access(board.path("missing").c_str(), F_OK), 0);
  ::close(fifo_reader);
  ::close(listener);
  ::close(locked_master);
}

// Device nodes with no driver behind them: a parallel and a USB printer
// port that this machine does not have.
TEST(PrinterTest, APortWithNoDriverIsUnavailable) {
  Board board;
  board.write_board(numbered_conferences(3));
  if (::mknod(board.path("lp9").c_str(), S_IFCHR | 0600, makedev(6, 0)) != 0 ||
      ::mknod(board.path("usblp9").c_str(), S_IFCHR | 0600, makedev(180, 0)) != 0) {
    GTEST_SKIP() << "device nodes cannot be made here" << (::geteuid() != 0 ? " (needs root)" : "");
  }
  struct statvfs mount{};
  ASSERT_EQ(::statvfs(board.dir().c_str(), &mount), 0);
  // On a nodev mount the kernel refuses to open device nodes before looking for a driver, which is
  // a different failure from the one tested.
  if ((mount.f_flag & ST_NODEV) != 0) GTEST_SKIP() << "the scratch directory is mounted nodev";
  for (const char* node : {"lp9", "usblp9"}) {
    const RunResult result = print_to(board, board.path(node));
    EXPECT_EQ(result.out, fatal_report("Device unavailable", "0002:0010")) << node;
    EXPECT_EQ(result.status, 2) << node;
  }
}

// An operator outside the printer's group.
TEST(PrinterTest, APrinterTheOperatorMayNotUseIsPermissionDenied) {
  Board board;
  board.write_board(numbered_conferences(3));
  // The checks run in order, so the node is made only when root and setpriv are both there. Device
  // 1,3 is the null device, which has a working driver, so its 0600 mode is what refuses the open.
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0 ||
      ::mknod(board.path("printer").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "needs root, setpriv and device nodes";
  }
  // The other user must be able to enter the directory, or the refusal would come from there and
  // not from the node.
  ASSERT_EQ(::chmod(board.dir().c_str(), 0755), 0);
  RunOptions options;
  options.dir = board.dir();
  options.program = "/usr/bin/setpriv";
  // setpriv drops the user, the group and the supplementary groups, then becomes the program, so
  // the status checked below is the program's.
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", PLIXEN_BINARY, "/P"};
  options.env = {{"PLIXEN_PRINTER", board.path("printer")}};
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.out, fatal_report("Permission denied", "0002:0010"));
  EXPECT_EQ(result.status, 2);
}

TEST(PrinterTest, TheDefaultIsTheFirstParallelPort) {
  // On a machine with the port, the run could print on a real printer.
  if (::access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  Board board;
  board.write_board(numbered_conferences(3));
  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  const RunResult unset = run_redirected(options);
  EXPECT_EQ(unset.out, fatal_report("Device unavailable", "0002:0010"));
  EXPECT_EQ(unset.status, 2);
  // An empty PLIXEN_PRINTER must give the same report as an unset one.
  const RunResult empty = print_to(board, "");
  EXPECT_EQ(empty.out, unset.out);
}

TEST(PrinterTest, APrinterHungUpWhileNotReady) {
  Board board;
  board.write_board(numbered_conferences(3));
  PtyPrinter printer;
  printer.stop_output();

  // print_to() blocks until the program ends, so it runs on a second thread while this one hangs
  // up the line. The lambda uses board and printer by reference, so the join must come before they
  // go out of scope.
  std::thread run([&] {
    const RunResult result = print_to(board, printer.slave_path());
    EXPECT_EQ(result.out, fatal_report("Device I/O error", "0002:0020"));
    EXPECT_EQ(result.status, 2);
  });
  // Hang up once the program has the line open and waits for room on it.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{20};
  // The deadline keeps the test from looping forever if the program never opens the printer.
  while (!held_by_another_process(printer.slave_path()) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  // An open descriptor does not yet mean a waiting write, so the program gets a moment to reach
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds{300});
  printer.hang_up();
  run.join();
}

// Waits the full thirty seconds once: a line stopped for good.
TEST(SlowPrinterTest, APrinterThatTakesNothingIsNotReady) {
  Board board;
  board.write_board(numbered_conferences(3));
  PtyPrinter printer;
  printer.stop_output();

  const auto start = std::chrono::steady_clock::now();
  // The default limit of 20 seconds would end the run before the program gives up.
  const RunResult result = print_to(board, printer.slave_path(), {"/P"}, 60000);
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result.out, fatal_report("Device timeout", "0002:0020"));
  EXPECT_EQ(result.status, 2);
  EXPECT_GE(waited, std::chrono::seconds{30});
  // The upper bound shows that the wait happens once: thirty seconds for each of several lines
  // would go far past it.
  EXPECT_LT(waited, std::chrono::seconds{40});
}

// On a terminal, too, the screen holds nothing but the banner.
TEST(PrinterTest, TheScreenShowsOnlyTheBanner) {
  Board board;
  board.write_board(numbered_conferences(3));
  PtyPrinter printer;
  PtyOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {{"PLIXEN_PRINTER", printer.slave_path()}};
  PtyScreen screen(options);

  EXPECT_EQ(screen.wait_exit(), 0);
  // Output may still be unread when the program exits, so the screen is settled before its rows
  // are compared.
  screen.settle();
  EXPECT_EQ(screen.row_text(1).substr(0, 13), "PLIXEN v5.52a");
  for (int row = 3; row <= 25; ++row) {
    EXPECT_EQ(screen.row_text(row), padded("")) << row;
  }
  EXPECT_EQ(printer.bytes(), expected_printout(numbered_conferences(3)));
}

}  // namespace
}  // namespace plixen::test
