// Printing through a command (PLIXEN_PRINTER='|...'): the command gets the
// bytes a printer device gets, its messages go to standard error, and each
// way it can fail ends the run with the printer's report, never with a hang
// or a process left behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <string.h>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/files.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

RunResult print_to(const Board& board, const std::string& printer, int timeout_ms = 20000) {
  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {{"PLIXEN_PRINTER", printer}};
  options.timeout_ms = timeout_ms;
  return run_redirected(options);
}

// While it lives, processes orphaned below this test are handed to it, so
// a command the program left behind, running or as a zombie, stays visible.
class AdoptOrphans {
 public:
  AdoptOrphans() { ok_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  AdoptOrphans(const AdoptOrphans&) = delete;
  AdoptOrphans& operator=(const AdoptOrphans&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// The process whose id the command wrote to `pid_file` was waited for by
// the program: not handed to us, not running. A leftover is killed.
testing::AssertionResult reaped_by_the_program(const std::string& pid_file) {
  const std::string text = read_file(pid_file);
  if (text.empty()) return testing::AssertionFailure() << "the command wrote no pid";
  const pid_t pid = static_cast<pid_t>(std::stol(text));
  int status = 0;
  const pid_t found = ::waitpid(pid, &status, WNOHANG);
  if (found == pid) return testing::AssertionFailure() << pid << " was left a zombie";
  if (found == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return testing::AssertionFailure() << pid << " was left running";
  }
  if (errno != ECHILD || ::kill(pid, 0) == 0) {
    return testing::AssertionFailure() << pid << " is still there";
  }
  return testing::AssertionSuccess();
}

std::string printed_on_a_device(const Board& board) {
  PtyPrinter printer;
  const RunResult result = print_to(board, printer.slave_path());
  EXPECT_EQ(result.status, 0);
  return printer.bytes();
}

TEST(PrintThroughACommandTest, GetsTheBytesADeviceGetsAndSpeaksOnStandardError) {
  AdoptOrphans adopt;
  ASSERT_TRUE(adopt.ok());
  Board board;
  std::vector<Conference> conferences = numbered_conferences(120);
  conferences[7].long_name = "Before\rAfter";
  conferences[60].file_name = std::string("AB\x0c\0\xff", 5);
  board.write_board(conferences);
  const std::string on_device = printed_on_a_device(board);
  ASSERT_GT(on_device.size(), 8000u);

  const RunResult result =
      print_to(board, "|echo $$ > " + quoted(board.path("pid")) + "; cat > " +
                          quoted(board.path("list.txt")) + "; echo request id is test-1");

  EXPECT_EQ(read_file(board.path("list.txt")), on_device);
  EXPECT_EQ(result.out, banner_b);
  EXPECT_EQ(result.err, "request id is test-1\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(reaped_by_the_program(board.path("pid")));
}

// Started with standard error closed, the program takes /dev/null for it:
// the command's message goes there, and the print is whole and succeeds.
TEST(PrintThroughACommandTest, ItsMessageGoesToNullWhenStandardErrorIsClosed) {
  AdoptOrphans adopt;
  ASSERT_TRUE(adopt.ok());
  Board board;
  board.write_board(numbered_conferences(120));
  const std::string on_device = printed_on_a_device(board);

  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.closed_descriptors = {2};
  // The message is long enough to fill a pipe, should one stand in for
  // standard error.
  options.env = {{"PLIXEN_PRINTER", "|echo $$ > " + quoted(board.path("pid")) +
                                        "; exec 3>&1; readlink /proc/self/fd/3 > " +
                                        quoted(board.path("where")) + "; cat > " +
                                        quoted(board.path("list.txt")) +
                                        "; yes request id is test-1 | head -c 200000"}};
  const RunResult result = run_redirected(options);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, banner_b);
  EXPECT_EQ(read_file(board.path("list.txt")), on_device);
  EXPECT_EQ(read_file(board.path("where")), "/dev/null\n");
  EXPECT_TRUE(reaped_by_the_program(board.path("pid")));
}

// On a terminal the command's message comes below the banner and stays.
TEST(PrintThroughACommandTest, ItsMessageShowsBelowTheBanner) {
  Board board;
  board.write_board(numbered_conferences(3));
  PtyOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {{"PLIXEN_PRINTER", "|cat > /dev/null; echo request id is test-1"}};
  PtyScreen screen(options);

  EXPECT_EQ(screen.wait_exit(), 0);
  screen.settle();
  EXPECT_EQ(screen.row_text(1).substr(0, 13), "PLIXEN v5.52a");
  EXPECT_EQ(screen.row_text(3), "request id is test-1" + std::string(60, ' '));
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.row_text(4), padded(""));
}

struct Failure {
  const char* name;
  const char* command;  // after the line that notes the shell's pid
  int rows;             // 3 all go at the close; 2000 are more than a pipe holds
  const char* message;
  const char* address;
};

void PrintTo(const Failure& failure, std::ostream* out) {
  *out << "'" << failure.command << "' with " << failure.rows << " rows";
}

class CommandFailuresTest : public testing::TestWithParam<Failure> {};

TEST_P(CommandFailuresTest, EndTheRunWithThePrintersReport) {
  const Failure& failure = GetParam();
  AdoptOrphans adopt;
  ASSERT_TRUE(adopt.ok());
  Board board;
  board.write_board(numbered_conferences(failure.rows));

  const auto start = std::chrono::steady_clock::now();
  const RunResult result =
      print_to(board, "|echo $$ > " + quoted(board.path("pid")) + "; " + failure.command);

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds{10});
  EXPECT_FALSE(result.timed_out);
  // A failure found at the close comes after the sign-off.
  const std::string before = std::string(failure.address) == "0002:0030" ? banner_b : "";
  EXPECT_EQ(result.out, before + fatal_report(failure.message, failure.address));
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(reaped_by_the_program(board.path("pid")));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFailuresTest,
    testing::Values(
        Failure{"NotFound", "no-such-command-here", 3, "Device unavailable", "0002:0030"},
        Failure{"NotFoundWhilePrinting", "no-such-command-here", 2000, "Device unavailable",
                "0002:0020"},
        Failure{"ExitStatus", "exit 3", 3, "Device I/O error", "0002:0030"},
        Failure{"ExitStatusAfterAll", "cat > /dev/null; exit 3", 2000, "Device I/O error",
                "0002:0030"},
        Failure{"StopsReading", "head -c 10 > /dev/null", 2000, "Device I/O error", "0002:0020"}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(PrintThroughACommandTest, TheShellsComplaintReachesStandardError) {
  Board board;
  board.write_board(numbered_conferences(3));
  const RunResult result = print_to(board, "|no-such-command-here -o raw");
  EXPECT_NE(result.err.find("no-such-command-here: not found"), std::string::npos) << result.err;
  EXPECT_EQ(result.status, 2);
}

TEST(PrintThroughACommandTest, ABarWithNothingAfterItRunsNothing) {
  Board board;
  board.write_board(numbered_conferences(3));
  for (const char* printer : {"|", "|   "}) {
    const RunResult result = print_to(board, printer);
    EXPECT_EQ(result.out, fatal_report("Device unavailable", "0002:0010")) << printer;
    // Only plixen's own account of the failure: no shell ran to add to it.
    EXPECT_EQ(result.err, std::string("plixen: Device unavailable (") + printer +
                              "); PLIXEN_PRINTER chooses the printer\n")
        << printer;
    EXPECT_EQ(result.status, 2) << printer;
  }
}

// A command that ends without reading all it was sent has lost part of the
// list, whatever its status, every time: also when all of it fitted in the
// pipe before the command ended.
TEST(PrintThroughACommandTest, BytesNeverReadAreALostJob) {
  Board board;
  board.write_board(numbered_conferences(3));
  for (const char* command : {"true", "exit 0", ": comment", "head -c 10 > /dev/null"}) {
    for (int run = 0; run < 5; ++run) {
      SCOPED_TRACE(std::string(command) + ", run " + std::to_string(run + 1));
      const RunResult result = print_to(board, std::string("|") + command);
      EXPECT_EQ(result.out, banner_b + fatal_report("Device I/O error", "0002:0030"));
      EXPECT_EQ(result.status, 2);
    }
  }
}

// Started with SIGCHLD ignored (some parents pass that on), the command's
// exit status still counts: a failure is never reported as success.
TEST(PrintThroughACommandTest, AFailureCountsAlsoWhenSigchldWasIgnored) {
  Board board;
  board.write_board(numbered_conferences(3));
  const struct {
    const char* command;
    const char* message;  // empty: success
  } cases[] = {
      {"cat > /dev/null", ""},
      {"cat > /dev/null; exit 3", "Device I/O error"},
      {"cat > /dev/null; kill -9 $$", "Device I/O error"},
      {"no-such-command-here", "Device unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    RunOptions options;
    options.dir = board.dir();
    // bash, unlike dash, passes a signal it was told to ignore on to exec.
    options.program = "/bin/bash";
    options.args = {"-c", "trap '' CHLD; exec \"$0\" /P", PLIXEN_BINARY};
    options.env = {{"PLIXEN_PRINTER", std::string("|") + c.command}};
    const RunResult result = run_redirected(options);
    if (*c.message == '\0') {
      EXPECT_EQ(result.out, banner_b);
      EXPECT_EQ(result.status, 0);
    } else {
      EXPECT_EQ(result.out, banner_b + fatal_report(c.message, "0002:0030"));
      EXPECT_EQ(result.status, 2);
    }
  }
}

// The state letter of a process from /proc ('Z' ended, not yet reaped); 0
// once it is gone.
char process_state(pid_t pid) {
  // A process may be reaped between being listed and being read, and then
  // the read itself fails (ESRCH), which a stream would throw for: gone.
  std::string stat(512, '\0');
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : ::read(fd, stat.data(), stat.size());
  if (fd >= 0) ::close(fd);
  stat.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Whether the process has ended (gone, or a zombie) within two seconds. One
// still running is killed, so that no test leaves it behind.
bool ends_soon(pid_t pid) {
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  for (;;) {
    const char state = process_state(pid);
    if (state == 0 || state == 'Z') return true;
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      return false;
    }
    ::usleep(10000);
  }
}

// The program printing to `printer` in its own process group, as a
// shell's background job, with standard input and output on /dev/null.
pid_t start_printing(const Board& board, const std::string& printer, EnvList more = {}) {
  more.emplace_back("PLIXEN_PRINTER", printer);
  std::vector<std::string> env = child_environment(more);
  std::vector<std::string> args = child_arguments("", {"/P"});
  std::vector<char*> envp = c_string_vector(env);
  std::vector<char*> argv = c_string_vector(args);
  const std::string dir = board.dir();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    reset_child_process();
    if (::chdir(dir.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// A print stopped before the end of the list prints nothing: the command
// and what it started are ended before the program goes, so the job never
// sees an early end of its input as the whole list.
TEST(PrintThroughACommandTest, APrintStoppedByASignalIsDropped) {
  Board board;
  board.write_board(numbered_conferences(2000));
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    for (const char* name : {"pid", "go", "finished", "list.txt"})
      ::unlink(board.path(name).c_str());
    // The command takes nothing until told to; meanwhile the pipe fills.
    const std::string command = "|echo $$ > " + quoted(board.path("pid")) + "; while [ ! -e " +
                                quoted(board.path("go")) + " ]; do sleep 0.02; done; cat > " +
                                quoted(board.path("list.txt")) + " && touch " +
                                quoted(board.path("finished"));
    const pid_t plixen = start_printing(board, command);
    ASSERT_GT(plixen, 0);
    const auto started = Clock::now();
    while (read_file(board.path("pid")).empty() &&
           Clock::now() - started < std::chrono::seconds(10))
      ::usleep(10000);
    const std::string shell_pid = read_file(board.path("pid"));
    ::usleep(200000);  // the pipe is full and the program waits on it

    // To the program alone, not to its process group as a terminal would.
    ::kill(plixen, sig);
    int status = 0;
    ASSERT_EQ(::waitpid(plixen, &status, 0), plixen);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    ASSERT_FALSE(shell_pid.empty());
    board.write_file("go", "");
    EXPECT_TRUE(ends_soon(static_cast<pid_t>(std::stol(shell_pid))));
    ::usleep(300000);
    EXPECT_NE(::access(board.path("finished").c_str(), F_OK), 0)
        << "a part of the list was printed";
  }
}

// A command's threads may each start processes: after a failure all of
// them end with it. Here a thread other than the main one forks a sleeper,
// then the command stops reading.
TEST(PrintThroughACommandTest, EveryProcessTheCommandStartedEndsWithIt) {
  if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  Board board;
  board.write_board(numbered_conferences(2000));
  const std::string script =
      "import os, sys, threading, time\n"
      "def fork_a_sleeper():\n"
      "    child = os.fork()\n"
      "    if child == 0:\n"
      "        os.close(0)\n"
      "        time.sleep(100)\n"
      "        os._exit(0)\n"
      "    with open(sys.argv[1] + '.new', 'w') as f: f.write(str(child))\n"
      "    os.rename(sys.argv[1] + '.new', sys.argv[1])\n"
      "    time.sleep(100)\n"
      "threading.Thread(target=fork_a_sleeper, daemon=True).start()\n"
      "while not os.path.exists(sys.argv[1]): time.sleep(0.01)\n"
      "os.close(0)\n"
      "time.sleep(100)\n";
  board.write_file("forker.py", script);
  const RunResult result = print_to(board,
                                    "|exec /usr/bin/python3 " + quoted(board.path("forker.py")) +
                                        " " + quoted(board.path("sleeper")),
                                    10000);
  // The sleeper holds standard error: the run would not end while it lives.
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, fatal_report("Device I/O error", "0002:0020"));
  EXPECT_EQ(result.status, 2);
  const std::string sleeper = read_file(board.path("sleeper"));
  ASSERT_FALSE(sleeper.empty());
  EXPECT_TRUE(ends_soon(static_cast<pid_t>(std::stol(sleeper)))) << "the sleeper was left running";
}

// The scripts the tree tests run, all in the board's folder, which the
// command gets as DIR. The reader takes its input a line at a time, about
// 70 KB a second, touches "taken" as it goes and, at the end of its input,
// adds "finished <bytes>" to "finished": what a spooler would print.
constexpr const char* slow_reader =
    "n=0; lines=0\n"
    "while IFS= read -r line; do\n"
    "  n=$((n + ${#line} + 1)); lines=$((lines + 1))\n"
    "  if [ $((lines % 50)) -eq 0 ]; then : > \"$DIR/taken\"; sleep 0.05; fi\n"
    "done\n"
    "echo \"finished $n\" >> \"$DIR/finished\"\n";
// A chain of shells, each starting the next and waiting for it; the last
// is the reader, as many levels below as the argument says.
constexpr const char* deep_chain =
    "if [ \"$1\" -gt 0 ]; then sh \"$DIR/deep.sh\" $(($1 - 1)); exit $?; fi\n"
    "exec sh \"$DIR/reader.sh\"\n";
// Starts a reader that detaches every 50 ms, 200 at most (10 s), and is
// still at it when the run ends. A job in the background would read
// /dev/null: the input goes to it as descriptor 3.
constexpr const char* forking_loop =
    "exec 3<&0; i=0\n"
    "while [ $i -lt 200 ]; do\n"
    "  (sh \"$DIR/reader.sh\" <&3 3<&- &)\n"
    "  i=$((i + 1)); echo $i > \"$DIR/forked\"; sleep 0.05\n"
    "done\n";

// Marks everything a run starts, through the environment each process
// inherits, so that what is left of it can be found and, whatever the
// test's outcome, killed.
class MarkedRun {
 public:
  explicit MarkedRun(const Board& board) : mark_("PLIXEN_TREE_MARK=" + board.dir()) {}
  ~MarkedRun() {
    for (const pid_t pid : left()) ::kill(pid, SIGKILL);
    if (plixen_ > 0 && ::waitpid(plixen_, nullptr, WNOHANG) == 0) {
      ::kill(plixen_, SIGKILL);
      ::waitpid(plixen_, nullptr, 0);
    }
  }
  MarkedRun(const MarkedRun&) = delete;
  MarkedRun& operator=(const MarkedRun&) = delete;

  std::string value() const { return mark_.substr(mark_.find('=') + 1); }
  void started(pid_t plixen) { plixen_ = plixen; }

  // The marked processes still alive (not zombies).
  std::vector<pid_t> left() const {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    while (const dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      const std::string environment = read_file("/proc/" + std::string(entry->d_name) + "/environ");
      if (environment.find(mark_ + '\0') == std::string::npos && !environment.ends_with(mark_)) {
        continue;
      }
      const char state = process_state(static_cast<pid_t>(pid));
      if (state != 0 && state != 'Z') pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return pids;
  }

  // Waits up to `limit` for every marked process to end.
  bool all_gone_within(std::chrono::milliseconds limit) const {
    const auto deadline = Clock::now() + limit;
    while (!left().empty()) {
      if (Clock::now() >= deadline) return false;
      ::usleep(20000);
    }
    return true;
  }

 private:
  std::string mark_;
  pid_t plixen_ = -1;
};

bool appears_within(const std::string& path, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (::access(path.c_str(), F_OK) != 0) {
    if (Clock::now() >= deadline) return false;
    ::usleep(10000);
  }
  return true;
}

// The board with the scripts, and the printer setting that runs `command`
// with DIR set.
std::string tree_printer(const Board& board, const std::string& command) {
  board.write_file("reader.sh", slow_reader);
  board.write_file("deep.sh", deep_chain);
  board.write_file("forker.sh", forking_loop);
  return "|export LC_ALL=C DIR=" + quoted(board.dir()) + "; " + command;
}

struct Tree {
  const char* name;
  const char* command;
  const char* started;  // a file that shows the tree is whole, besides "taken"
};

void PrintTo(const Tree& tree, std::ostream* out) { *out << "'" << tree.command << "'"; }

class EndedTreeTest : public testing::TestWithParam<Tree> {};

// However the command's readers got where they are (detached into a
// session of their own, handed on by a double fork, far down a chain of
// shells, started one after another while the run ends), a run killed in
// the middle of the list takes them all with it: none is left, and none
// reads the end of its input, which would print a part of the list.
TEST_P(EndedTreeTest, NothingOfItOutlivesARunKilledMidPrint) {
  const Tree& tree = GetParam();
  Board board;
  board.write_board(numbered_conferences(2000));
  MarkedRun run(board);
  const pid_t plixen =
      start_printing(board, tree_printer(board, tree.command), {{"PLIXEN_TREE_MARK", run.value()}});
  ASSERT_GT(plixen, 0);
  run.started(plixen);
  ASSERT_TRUE(appears_within(board.path("taken"), std::chrono::seconds(10)))
      << "no reader took a byte";
  if (*tree.started != '\0') {
    ASSERT_TRUE(appears_within(board.path(tree.started), std::chrono::seconds(10)));
  }
  ::usleep(100000);
  ASSERT_EQ(read_file(board.path("finished")), "") << "the list ended before the kill";

  ::kill(plixen, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while ((ended = ::waitpid(plixen, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    ::usleep(10000);
  ASSERT_EQ(ended, plixen) << "the run did not end";
  run.started(-1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;

  const bool gone = run.all_gone_within(std::chrono::seconds(3));
  std::string left;
  for (const pid_t pid : run.left())
    left += " " + read_file("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_TRUE(gone) << "left running:" << left;
  // Time for a reader left behind to come to the end of its input.
  ::usleep(300000);
  EXPECT_EQ(read_file(board.path("finished")), "") << "a part of the list was printed";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EndedTreeTest,
    testing::Values(
        Tree{"DetachedBySetsid", "setsid -f sh \"$DIR/reader.sh\"; sleep 100", ""},
        Tree{"DoubleForkedWithSetsidBetween",
             "exec 3<&0; (setsid sh -c 'sh \"$DIR/reader.sh\" <&3 3<&- &' &); sleep 100", ""},
        Tree{"GrandchildOfASubshell", "(sh \"$DIR/reader.sh\"; :); :", ""},
        Tree{"TwentyLevelsDown", "sh \"$DIR/deep.sh\" 20", ""},
        Tree{"ForkingInALoop", "sh \"$DIR/forker.sh\"", "forked"}),
    [](const testing::TestParamInfo<Tree>& info) { return std::string(info.param.name); });

// At the end of the list the job is whole: a reader that detached and is
// still reading when the run ends is left to finish it. Its shell ended
// with bytes unread, which counts as a failure all the same. (Its output
// goes elsewhere, or the run's standard error would stay open with it.)
TEST(PrintThroughACommandTest, ADetachedReaderStillReadingAtTheEndFinishesTheJob) {
  Board board;
  board.write_board(numbered_conferences(2000));
  const std::size_t whole = printed_on_a_device(board).size();
  MarkedRun run(board);
  RunOptions options;
  options.dir = board.dir();
  options.args = {"/P"};
  options.env = {
      {"PLIXEN_PRINTER", tree_printer(board, "setsid -f sh \"$DIR/reader.sh\" > /dev/null 2>&1")},
      {"PLIXEN_TREE_MARK", run.value()}};
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.out, banner_b + fatal_report("Device I/O error", "0002:0030"));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(read_file(board.path("finished")), "") << "the reader finished before the run ended";
  ASSERT_TRUE(appears_within(board.path("finished"), std::chrono::seconds(10)));
  EXPECT_TRUE(run.all_gone_within(std::chrono::seconds(3)));
  EXPECT_EQ(read_file(board.path("finished")), "finished " + std::to_string(whole) + "\n");
}

// The zombies among the program's children, the command's processes that
// detached and ended since.
int zombie_children(pid_t pid) {
  std::istringstream list(
      read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
  int zombies = 0;
  for (pid_t child = 0; list >> child;) zombies += process_state(child) == 'Z' ? 1 : 0;
  return zombies;
}

// Processes that detach and end come to the program, which reaps them as
// it goes: a command that leaves many behind piles up no zombies.
TEST(PrintThroughACommandTest, DetachedProcessesThatEndAreReaped) {
  Board board;
  board.write_board(numbered_conferences(2000));
  MarkedRun run(board);
  const pid_t plixen = start_printing(
      board,
      tree_printer(board,
                   "i=0; while [ $i -lt 40 ]; do (: &); i=$((i + 1)); done; sh \"$DIR/reader.sh\""),
      {{"PLIXEN_TREE_MARK", run.value()}});
  ASSERT_GT(plixen, 0);
  run.started(plixen);
  ASSERT_TRUE(appears_within(board.path("taken"), std::chrono::seconds(10)));
  int zombies = zombie_children(plixen);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (zombies > 1 && Clock::now() < deadline) {
    ::usleep(20000);
    zombies = zombie_children(plixen);
  }
  EXPECT_LE(zombies, 1);
  EXPECT_EQ(read_file(board.path("finished")), "") << "the list ended before it was looked at";
}

// A single byte left in the pipe is a part of the list that was not
// printed.
TEST(PrintThroughACommandTest, OneByteLeftUnreadIsALostJob) {
  Board board;
  board.write_board(numbered_conferences(3));
  const std::size_t whole = printed_on_a_device(board).size();
  const RunResult result =
      print_to(board, "|head -c " + std::to_string(whole - 1) + " > /dev/null");
  EXPECT_EQ(result.out, banner_b + fatal_report("Device I/O error", "0002:0030"));
  EXPECT_EQ(result.status, 2);
  // The same command with every byte: the job goes through.
  const RunResult all = print_to(board, "|head -c " + std::to_string(whole) + " > /dev/null");
  EXPECT_EQ(all.out, banner_b);
  EXPECT_EQ(all.status, 0);
}

// A command that reads steadily but slowly frees no whole piece of the
// pipe for longer than the limit; it is taking bytes all the while, and
// the print goes on. Takes some forty seconds.
TEST(SlowPrinterCommandTest, ACommandThatReadsSlowlyIsNotTimedOut) {
  Board board;
  board.write_board(numbered_conferences(2000));
  // 100 bytes a second, for 45 seconds, then the rest at once.
  const RunResult result =
      print_to(board,
               "|sleep 1; i=0; while [ $i -lt 45 ]; do head -c 100 > /dev/null; "
               "sleep 1; i=$((i + 1)); done; cat > /dev/null",
               90000);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, banner_b);
  EXPECT_EQ(result.status, 0);
}

// Waits the full thirty seconds once: a command that stops reading. The
// shell runs sleep as a child of its own; both are gone afterwards, or the
// run would not end with the sleeper holding its standard error.
TEST(SlowPrinterCommandTest, ACommandThatTakesNothingIsNotReady) {
  AdoptOrphans adopt;
  ASSERT_TRUE(adopt.ok());
  Board board;
  board.write_board(numbered_conferences(2000));

  const auto start = std::chrono::steady_clock::now();
  const RunResult result =
      print_to(board, "|echo $$ > " + quoted(board.path("pid")) + "; sleep 100", 60000);
  const auto waited = std::chrono::steady_clock::now() - start;

  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.out, fatal_report("Device timeout", "0002:0020"));
  EXPECT_EQ(result.status, 2);
  EXPECT_GE(waited, std::chrono::seconds{30});
  EXPECT_LT(waited, std::chrono::seconds{40});
  EXPECT_TRUE(reaped_by_the_program(board.path("pid")));
}

}  // namespace
}  // namespace plixen::test
