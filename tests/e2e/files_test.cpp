// The record files as the board sees them while plixen runs: never written,
// never created, never taken for a standard stream, read to the end however
// large; and the reason for a failure told on standard error when the
// report itself went into a file or a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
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

// Everything about a file that a write, or an open for writing that
// truncates or changes its mode, would change.
struct FileState {
  std::string bytes;
  off_t size = -1;
  mode_t mode = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileState& other) const {
    return bytes == other.bytes && size == other.size && mode == other.mode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileState state_of(const std::string& path) {
  FileState state;
  state.bytes = read_file(path);
  struct stat status{};
  if (::stat(path.c_str(), &status) == 0) {
    state.size = status.st_size;
    state.mode = status.st_mode;
    state.modified = status.st_mtim;
    state.changed = status.st_ctim;
  }
  return state;
}

// Old enough that a rewrite, even of the same bytes, shows in the times.
void age(const std::string& path) {
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
}

// The redirected transcript of 45 records answered with Enter, Enter, Esc.
std::string transcript_of_45(const std::vector<Conference>& conferences) {
  return expected_page(conferences, 1, 20) + top_prompt + expected_page(conferences, 21, 40) +
         page_prompt + expected_page(conferences, 41, 45) + end_prompt + banner_c;
}

// ---------------------------------------------------------------------------
// Started without standard descriptors.

class ClosedStandardDescriptorsTest : public testing::TestWithParam<std::vector<int>> {};

TEST_P(ClosedStandardDescriptorsTest, NeverBecomeARecordFile) {
  const std::vector<int>& closed = GetParam();
  const auto is_closed = [&](int fd) {
    return std::find(closed.begin(), closed.end(), fd) != closed.end();
  };
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);
  age(board.path("database.cfg"));
  age(board.path("main.cfg"));
  const FileState database = state_of(board.path("database.cfg"));
  const FileState config = state_of(board.path("main.cfg"));

  RunOptions listing;
  listing.dir = board.dir();
  listing.input = "\r\r\x1b";
  listing.closed_descriptors = closed;
  const RunResult listed = run_redirected(listing);
  // Closed standard input reads as empty, as from /dev/null: the list stops
  // at its first prompt. Closed standard output takes everything and drops it.
  const std::string expected = is_closed(1)   ? ""
                               : is_closed(0) ? expected_page(conferences, 1, 20) + top_prompt
                                              : transcript_of_45(conferences);
  EXPECT_EQ(listed.out, expected);
  EXPECT_EQ(listed.status, 0);
  if (!is_closed(2)) {
    EXPECT_EQ(listed.err, "");
  }

  // A failure writes to every standard stream there is.
  RunOptions printing = listing;
  printing.input.clear();
  printing.args = {"/P"};
  printing.env = {{"PLIXEN_PRINTER", "/dev/full"}};
  const RunResult printed = run_redirected(printing);
  EXPECT_EQ(printed.out, is_closed(1) ? "" : fatal_report("Out of paper", "0002:0020"));
  if (!is_closed(2)) {
    EXPECT_EQ(printed.err, "plixen: Out of paper (/dev/full: No space left on device)\n");
  }
  EXPECT_EQ(printed.status, 2);

  EXPECT_TRUE(state_of(board.path("database.cfg")) == database) << "database.cfg changed";
  EXPECT_TRUE(state_of(board.path("main.cfg")) == config) << "main.cfg changed";
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedStandardDescriptorsTest,
                         testing::Values(std::vector<int>{0}, std::vector<int>{1},
                                         std::vector<int>{2}, std::vector<int>{0, 1, 2}),
                         [](const testing::TestParamInfo<std::vector<int>>& info) {
                           std::string name = "Closed";
                           for (const int fd : info.param) name += std::to_string(fd);
                           return name;
                         });

// Where the output is the whole point of the run, the data, the usage or the
// version, a standard output the run was started without is a failure, said
// on standard error where there is one, never a run that quietly did
// nothing. The screen listing's closed output is dropped output (above).
TEST(ClosedStandardOutputTest, FailsTheDataTheUsageAndTheVersion) {
  Board board;
  board.write_board(numbered_conferences(3));
  for (const char* option : {"--json", "--csv", "--html", "--help", "--version"}) {
    for (const std::vector<int>& closed : {std::vector<int>{1}, std::vector<int>{1, 2}}) {
      SCOPED_TRACE(std::string(option) + (closed.size() == 2 ? " and standard error" : ""));
      RunOptions options;
      options.dir = board.dir();
      options.args = {option};
      options.closed_descriptors = closed;
      const RunResult result = run_redirected(options);
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err,
                closed.size() == 2 ? "" : "plixen: standard output: Bad file descriptor\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Opened for reading only.

// Other programs on the board's machine see plixen only read: a watcher sees
// no write, and a read lease (as file servers hold) is not broken.
TEST(ReadOnlyFilesTest, WatchersSeeOnlyReadsAndAReadLeaseStands) {
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);

  // A broken lease would be signalled with SIGIO, which would end this test
  // program; the lease's state is looked at instead.
  struct sigaction ignore{};
  struct sigaction previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGIO, &ignore, &previous);
  const int held = ::open(board.path("database.cfg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const bool leased = ::fcntl(held, F_SETLEASE, F_RDLCK) == 0;

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, board.dir().c_str(),
                                IN_MODIFY | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB |
                                    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
            0);

  RunOptions listing;
  listing.dir = board.dir();
  listing.input = "\r\r\x1b";
  const RunResult listed = run_redirected(listing);
  EXPECT_EQ(listed.out, transcript_of_45(conferences));
  EXPECT_EQ(listed.status, 0);
  PtyPrinter printer;
  RunOptions printing;
  printing.dir = board.dir();
  printing.args = {"/P"};
  printing.env = {{"PLIXEN_PRINTER", printer.slave_path()}};
  const RunResult printed = run_redirected(printing);
  EXPECT_EQ(printed.out, banner_b);
  EXPECT_EQ(printed.status, 0);

  std::map<std::string, std::uint32_t> seen;
  alignas(inotify_event) char buffer[65536];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      seen[event->len > 0 ? event->name : ""] |= event->mask;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  ::close(watch);
  for (const char* name : {"database.cfg", "main.cfg"}) {
    // Seen being read, so the watch works; never written or changed.
    EXPECT_NE(seen[name] & IN_CLOSE_NOWRITE, 0u) << name;
    EXPECT_EQ(seen[name] & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB), 0u) << name;
  }
  for (const auto& [name, mask] : seen) {
    EXPECT_EQ(mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0u) << name;
  }

  if (leased) {
    EXPECT_EQ(::fcntl(held, F_GETLEASE), F_RDLCK) << "the read lease was broken";
    ::fcntl(held, F_SETLEASE, F_UNLCK);
  }
  ::close(held);
  ::sigaction(SIGIO, &previous, nullptr);
  if (!leased) GTEST_SKIP() << "no read lease on this file system (" << std::strerror(errno) << ")";
}

// ---------------------------------------------------------------------------
// Never created.

// Holds every open of one file until `on_first_open` has run for the first:
// that open (the probe) has found the file already and goes on, and the
// next one finds whatever the callback left behind. Needs the right to
// watch opens with permission events (root).
class OpenGate {
 public:
  explicit OpenGate(const std::string& path) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0 &&
        ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenGate() {
    // Closing lets every open still held go on.
    if (fd_ >= 0) ::close(fd_);
  }
  bool usable() const { return fd_ >= 0; }

  // Answers opens until `done` holds; the first is let through only after
  // `on_first_open`. Returns how many opens were seen.
  int serve(const std::function<void()>& on_first_open, const std::atomic<bool>& done) {
    int opens = 0;
    while (!done) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      alignas(fanotify_event_metadata) char buffer[4096];
      ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      for (auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer); FAN_EVENT_OK(event, n);
           event = FAN_EVENT_NEXT(event, n)) {
        if ((event->mask & FAN_OPEN_PERM) != 0) {
          if (opens++ == 0) on_first_open();
          const fanotify_response allow{event->fd, FAN_ALLOW};
          [[maybe_unused]] const ssize_t answered = ::write(fd_, &allow, sizeof allow);
        }
        if (event->fd >= 0) ::close(event->fd);
      }
    }
    return opens;
  }

 private:
  int fd_ = -1;
};

struct VanishCase {
  const char* what;
  const char* file;     // the file that goes between its probe and its open
  bool directory_goes;  // the working directory goes with it
  const char* out;
  const char* err;
};

void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.what; }

class VanishedAfterItsProbeTest : public testing::TestWithParam<VanishCase> {};

TEST_P(VanishedAfterItsProbeTest, IsNotFoundAndNotMadeAgain) {
  const VanishCase& c = GetParam();
  Board board;
  ASSERT_EQ(::mkdir(board.path("board").c_str(), 0755), 0);
  const std::string dir = board.path("board");
  const auto conferences = numbered_conferences(3);
  std::ofstream(dir + "/database.cfg", std::ios::binary) << encode_database(conferences);
  std::ofstream(dir + "/main.cfg", std::ios::binary) << std::string(358, 'm');

  OpenGate gate(dir + "/" + c.file);
  if (!gate.usable()) GTEST_SKIP() << "no permission to hold opens here (needs root)";
  const auto vanish = [&] {
    if (c.directory_goes) {
      ::rename((dir + "/database.cfg").c_str(), board.path("database.cfg").c_str());
      ::rename((dir + "/main.cfg").c_str(), board.path("main.cfg").c_str());
      ::rmdir(dir.c_str());
    } else {
      ::unlink((dir + "/" + c.file).c_str());
    }
  };

  std::atomic<bool> done{false};
  RunResult result;
  std::thread run([&] {
    RunOptions options;
    options.dir = dir;
    options.args = {"/P"};
    options.env = {{"PLIXEN_PRINTER", "/dev/full"}};
    result = run_redirected(options);
    done = true;
  });
  const int opens = gate.serve(vanish, done);
  run.join();

  EXPECT_EQ(opens, 1) << "the probe, and no open after it found the file";
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(::access((dir + "/" + c.file).c_str(), F_OK), 0) << "the file was made again";
}

INSTANTIATE_TEST_SUITE_P(
    Files, VanishedAfterItsProbeTest,
    testing::Values(
        VanishCase{"Database", "database.cfg", false,
                   "\r\nFile not found in module PLIXEN   at address 0001:0010\r\n",
                   "plixen: File not found (database.cfg: No such file or directory)\n"},
        VanishCase{"MainConfig", "main.cfg", false,
                   "\r\nFile not found in module PLIXEN   at address 0001:0020\r\n",
                   "plixen: File not found (main.cfg: No such file or directory)\n"},
        VanishCase{"WithItsDirectory", "database.cfg", true,
                   "\r\nPath not found in module PLIXEN   at address 0001:0010\r\n",
                   "plixen: Path not found (database.cfg: No such file or directory)\n"}),
    [](const testing::TestParamInfo<VanishCase>& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// The reason on standard error.

struct ReasonCase {
  const char* what;
  std::function<void(const Board&)> set_up;
  std::vector<std::string> args;
  std::string printer;  // relative to the board when it does not start with '/'
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.what; }

class ReasonOnStandardErrorTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonOnStandardErrorTest, WhenStandardOutputIsNotTheTerminal) {
  const ReasonCase& c = GetParam();
  Board board;
  c.set_up(board);
  for (const bool to_file : {false, true}) {
    RunOptions options;
    options.dir = board.dir();
    options.args = c.args;
    if (!c.printer.empty()) {
      options.env = {{"PLIXEN_PRINTER", c.printer[0] == '/' ? c.printer : board.path(c.printer)}};
    }
    if (to_file) options.stdout_path = board.path("list.txt");
    const RunResult result = run_redirected(options);
    const std::string out = to_file ? read_file(board.path("list.txt")) : result.out;
    std::string err = c.err;
    const std::size_t at = err.find("@");
    if (at != std::string::npos) err.replace(at, 1, board.dir() + "/");
    EXPECT_EQ(out, c.out) << (to_file ? "to a file" : "to a pipe");
    EXPECT_EQ(result.err, err) << (to_file ? "to a file" : "to a pipe");
    EXPECT_EQ(result.status, c.status);
  }
}

void full_board(const Board& board) { board.write_board(numbered_conferences(3)); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, ReasonOnStandardErrorTest,
    testing::Values(
        ReasonCase{"NoDatabase", [](const Board&) {}, {}, "", "ERROR: database.cfg not found\r\n",
                   "plixen: database.cfg: No such file or directory\n", 1},
        ReasonCase{"DatabaseIsADirectory",
                   [](const Board& board) {
                     full_board(board);
                     std::remove(board.path("database.cfg").c_str());
                     ::mkdir(board.path("database.cfg").c_str(), 0755);
                   },
                   {}, "", "ERROR: database.cfg not found\r\n",
                   "plixen: database.cfg: Is a directory\n", 1},
        ReasonCase{"NoMainConfig",
                   [](const Board& board) {
                     full_board(board);
                     std::remove(board.path("main.cfg").c_str());
                   },
                   {}, "", "ERROR: main.cfg not found\r\n",
                   "plixen: main.cfg: No such file or directory\n", 1},
        ReasonCase{"OutOfPaper", full_board, {"/P"}, "/dev/full",
                   fatal_report("Out of paper", "0002:0020"),
                   "plixen: Out of paper (/dev/full: No space left on device)\n", 2},
        ReasonCase{"NoPrinter", full_board, {"/P"}, "no-printer",
                   fatal_report("Device unavailable", "0002:0010"),
                   "plixen: Device unavailable (@no-printer: No such file or directory); "
                   "PLIXEN_PRINTER chooses the printer\n", 2},
        ReasonCase{"PrinterIsAFile",
                   [](const Board& board) {
                     full_board(board);
                     board.write_file("plain", "x");
                   },
                   {"/P"}, "plain", fatal_report("Device unavailable", "0002:0010"),
                   "plixen: Device unavailable (@plain: No such device); "
                   "PLIXEN_PRINTER chooses the printer\n", 2}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.what); });
// clang-format on

// A file the operator may not read: the probe's own reason, as an ordinary user.
TEST(ReasonOnStandardErrorTest, AFileTheOperatorMayNotReadIsPermissionDenied) {
  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to become an ordinary user";
  }
  for (const char* name : {"database.cfg", "main.cfg"}) {
    Board board;
    board.write_board(numbered_conferences(3));
    ASSERT_EQ(::chmod(board.dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(board.path(name).c_str(), 0), 0);
    RunOptions options;
    options.dir = board.dir();
    options.program = "/usr/bin/setpriv";
    options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", PLIXEN_BINARY};
    const RunResult result = run_redirected(options);
    EXPECT_EQ(result.out, std::string("ERROR: ") + name + " not found\r\n");
    EXPECT_EQ(result.err, std::string("plixen: ") + name + ": Permission denied\n");
    EXPECT_EQ(result.status, 1);
  }
}

// A standard output that refuses the report: the failure's own line still
// comes first, then the complaint about standard output.
TEST(ReasonOnStandardErrorTest, StillToldWhenStandardOutputRefusesTheReport) {
  Board board;
  board.write_board(numbered_conferences(3));
  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {{"PLIXEN_PRINTER", "/dev/full"}};
  options.stdout_path = "/dev/full";
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.err,
            "plixen: Out of paper (/dev/full: No space left on device)\n"
            "plixen: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(result.status, 2);
}

// On the terminal the screen's report names neither what failed nor why.
// Once the terminal is given back, standard error gets the same line a
// redirected run gets: below the report, on a line of its own, when it is
// the same terminal, and nothing but the line in a file. The screen is
// the same cell for cell as in the run whose standard error went to the
// file, where nothing but the program's screen reached the terminal.
struct TerminalReasonCase {
  const char* what;
  std::function<void(const Board&)> set_up;
  std::vector<std::string> args;
  std::string printer;  // relative to the board when it does not start with '/'
  bool as_nobody;       // run as an ordinary user (needs root and setpriv)
  std::string report;   // the screen's report, on row report_row
  int report_row;
  bool waits_for_key;  // "Hit any key to return to system"
  std::string line;    // for standard error, '@' standing for the board's folder
  int status;
};

void PrintTo(const TerminalReasonCase& c, std::ostream* os) { *os << c.what; }

class ReasonOnTheTerminalTest : public testing::TestWithParam<TerminalReasonCase> {};

TEST_P(ReasonOnTheTerminalTest, IsToldBelowTheReportOnceTheTerminalIsGivenBack) {
  const TerminalReasonCase& c = GetParam();
  if (c.as_nobody && (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)) {
    GTEST_SKIP() << "needs root and setpriv to become an ordinary user";
  }
  Board board;
  c.set_up(board);
  std::string line = c.line;
  if (const std::size_t at = line.find('@'); at != std::string::npos) {
    line.replace(at, 1, board.dir() + "/");
  }
  const auto run = [&](bool error_to_file) {
    PtyOptions options;
    options.dir = board.dir();
    options.program = "/bin/bash";
    std::string command = "exec ";
    if (c.as_nobody) command += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    command += error_to_file ? "\"$0\" \"$@\" 2>errors" : "\"$0\" \"$@\"";
    options.args = {"-c", command, PLIXEN_BINARY};
    options.args.insert(options.args.end(), c.args.begin(), c.args.end());
    if (!c.printer.empty()) {
      options.env = {{"PLIXEN_PRINTER", c.printer[0] == '/' ? c.printer : board.path(c.printer)}};
    }
    auto screen = std::make_unique<PtyScreen>(options);
    if (c.waits_for_key) {
      EXPECT_TRUE(screen->wait_for_text(c.report_row + 2, "Hit any key to return to system"));
      screen->settle(600);
      screen->send("x");
    }
    EXPECT_EQ(screen->wait_exit(), c.status);
    screen->settle(50);
    return screen;
  };
  const auto alone = run(true);
  EXPECT_EQ(read_file(board.path("errors")), line + "\n");
  EXPECT_EQ(alone->row_text(c.report_row).substr(0, c.report.size()), c.report);
  EXPECT_EQ(alone->raw_output().find("plixen:"), std::string::npos);
  EXPECT_EQ(alone->cursor_col(), 1);
  const int line_row = alone->cursor_row();

  const auto shared = run(false);
  // A long folder name wraps the line onto the rows below.
  const int line_rows = static_cast<int>((line.size() + 79) / 80);
  std::string shown;
  for (int row = 1; row <= 25; ++row) {
    if (row >= line_row && row < line_row + line_rows) {
      shown += shared->row_text(row);
      continue;
    }
    SCOPED_TRACE(row);
    EXPECT_EQ(shared->row_text(row), alone->row_text(row));
    for (int col = 1; col <= 80; ++col) {
      const SeenCell seen = shared->cell(row, col);
      const SeenCell before = alone->cell(row, col);
      EXPECT_TRUE(seen.foreground == before.foreground && seen.background == before.background &&
                  seen.blink == before.blink)
          << "column " << col;
    }
  }
  EXPECT_EQ(shown, line + std::string(line_rows * 80 - line.size(), ' '));
  EXPECT_EQ(shared->cursor_row(), line_row + line_rows);
  EXPECT_EQ(shared->cursor_col(), 1);
  // Written after the terminal was given back: after the cursor shows
  // again, in the terminal's own line ends.
  const std::string& bytes = shared->raw_output();
  EXPECT_GT(bytes.find(line + "\r\n"), bytes.rfind("\x1b[?25h"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, ReasonOnTheTerminalTest,
    testing::Values(
        TerminalReasonCase{"NoDatabase", [](const Board&) {}, {}, "", false,
                           "ERROR: database.cfg not found", 1, false,
                           "plixen: database.cfg: No such file or directory", 1},
        TerminalReasonCase{"MainConfigUnreadable",
                           [](const Board& board) {
                             full_board(board);
                             ::chmod(board.dir().c_str(), 0755);
                             ::chmod(board.path("main.cfg").c_str(), 0);
                           },
                           {}, "", true, "ERROR: main.cfg not found", 1, false,
                           "plixen: main.cfg: Permission denied", 1},
        TerminalReasonCase{"NoPrinter", full_board, {"/P"}, "no-printer", false,
                           "Device unavailable in module PLIXEN   at address 0002:0010", 2, true,
                           "plixen: Device unavailable (@no-printer: No such file or directory); "
                           "PLIXEN_PRINTER chooses the printer", 2},
        TerminalReasonCase{"OutOfPaper", full_board, {"/P"}, "/dev/full", false,
                           "Out of paper in module PLIXEN   at address 0002:0020", 2, true,
                           "plixen: Out of paper (/dev/full: No space left on device)", 2}),
    [](const testing::TestParamInfo<TerminalReasonCase>& info) {
      return std::string(info.param.what);
    });
// clang-format on

// ---------------------------------------------------------------------------
// Larger than 4 GiB.

// The listing reaches records whose positions 32 bits cannot hold. The
// file is sparse: a hole of zero records, then two real ones, the first
// of them at the first position past 2^32 - 1. Every record before them is
// listed too (there is no way to skip ahead), some 33 million rows, which
// the release build lists in about half a minute; the sanitizer build,
// three times slower, leaves this to the unit tests of the same code.
TEST(SlowLargeDatabaseTest, ListsToItsEndPastFourGibibytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "33 million rows take too long under the sanitizers";
#endif
  constexpr std::int64_t last = 32786012;  // record 32786011 starts at 4294967310
  static_assert((last - 2) * 131 > INT64_C(0xFFFFFFFF));
  static_assert((last - 3) * 131 <= INT64_C(0xFFFFFFFF));
  Board board;
  board.write_board({});
  std::vector<Conference> real = numbered_conferences(2);
  real[0].long_name = "First past four gibibytes";
  real[1].long_name = "The very last conference";
  {
    const int fd = ::open(board.path("database.cfg").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string records = encode_database(real);
    ASSERT_EQ(::pwrite(fd, records.data(), records.size(), (last - 2) * 131),
              static_cast<ssize_t>(records.size()));
    ::close(fd);
  }

  // An all-zero record: its code-0 bytes are dropped on the way out.
  Conference zero;
  zero.long_name = std::string(32, '\0');
  zero.file_name = std::string(8, '\0');
  zero.conf_type = '\0';
  std::string zero_row;
  for (const char c : expected_row(zero)) {
    if (c != '\0') zero_row += c;
  }
  // The last page: records 32786001 to 32786012.
  std::string last_page = header + crlf + crlf;
  for (int i = 0; i < 10; ++i) last_page += zero_row + crlf;
  last_page += expected_row(real[0]) + crlf + expected_row(real[1]) + crlf + end_prompt + banner_c;

  RunOptions options;
  options.dir = board.dir();
  options.input = std::string(last / 20, '\r') + "\x1b";  // Enter at every page prompt
  options.out_tail_limit = 1 << 16;
  options.timeout_ms = 600000;  // only against a hang
  const RunResult result = run_redirected(options);

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string tail =
      result.out.substr(result.out.size() - std::min<std::size_t>(result.out.size(), 1000));
  EXPECT_TRUE(result.out.ends_with(last_page))
      << "the output ends with " << testing::PrintToString(tail);
  EXPECT_EQ(result.out.find("Bad record number"), std::string::npos);
}

}  // namespace
}  // namespace plixen::test
