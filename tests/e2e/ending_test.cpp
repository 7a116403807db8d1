// How a run ends when it is cut short: by any signal that ends a process,
// on a terminal that takes no more output, with its reader gone, or by the
// interrupt keys during a print. Each time the terminal (and a serial
// printer's line) must come back as it was, and the parent must see the
// true cause of the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/failing_disk.h"
#include "support/files.h"
#include "support/forked_child.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/terminal_modes.h"

namespace plixen::test {
namespace {

using std::chrono::milliseconds;

std::unique_ptr<PtyScreen> start_in_shell(const Board& board, const std::string& script) {
  PtyOptions options;
  options.dir = board.dir();
  options.program = "/bin/bash";
  options.args = {"-c", script, PLIXEN_BINARY};
  return std::make_unique<PtyScreen>(options);
}

std::string name_of(int sig) {
  const char* name = sigabbrev_np(sig);
  if (name != nullptr) return std::string("SIG") + name;
  return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
}

// The crash signals would leave core files; a limit of one byte stops both
// a core file and a core handed to a program.
class NoCoreDumps {
 public:
  NoCoreDumps() {
    getrlimit(RLIMIT_CORE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = saved_.rlim_max < 1 ? saved_.rlim_max : 1;
    setrlimit(RLIMIT_CORE, &limit);
  }
  ~NoCoreDumps() { setrlimit(RLIMIT_CORE, &saved_); }

 private:
  rlimit saved_{};
};

// The process state letter from /proc: S sleeping, T stopped, Z ended.
char state_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Still there and neither stopped nor ended: sleeping, or busy for a moment
// on a loaded machine.
bool carries_on(pid_t pid) {
  const char state = state_of(pid);
  return state == 'S' || state == 'R';
}

// Whether the process sits in a write system call, and still does a moment
// later: it is waiting for the terminal to take its output.
bool stuck_in_write(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  const std::string write_call = std::to_string(SYS_write) + " ";
  for (int look = 0; look < 2; ++look) {
    if (read_file(path).rfind(write_call, 0) != 0) return false;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return true;
}

// Whether the process has ended within `limit`, without reaping it (the
// screen's own wait does that and reads the status).
bool ends_within(pid_t pid, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

class EndingsTest : public ::testing::Test {
 protected:
  void SetUp() override { board.write_board(numbered_conferences(45)); }
  Board board;
};

// Whatever ends the program, the keyboard is back in its line mode, the
// cursor shows, and the parent learns which signal it was. The crash
// signals are among them: sent from outside, they take the same way as a
// real fault.
TEST_F(EndingsTest, EverySignalThatEndsTheProgramGivesTheTerminalBackFirst) {
  const NoCoreDumps no_cores;
  const std::vector<int> signals = {
      SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,  SIGABRT,      SIGBUS,  SIGFPE,  SIGUSR1,
      SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
      SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 5, SIGRTMAX};
  for (const int sig : signals) {
    SCOPED_TRACE(name_of(sig));
    auto screen = start_screen(board.dir());
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    ASSERT_FALSE(screen->cursor_visible());
    ASSERT_FALSE(cooked(screen->master_fd()));
    kill(screen->child_pid(), sig);
    EXPECT_EQ(screen->wait_exit(), 128 + sig);
    screen->settle(50);
    EXPECT_TRUE(screen->cursor_visible());
    EXPECT_TRUE(cooked(screen->master_fd()));
    // The last screen stays.
    EXPECT_NE(screen->row_text(24).find("Top Of List"), std::string::npos);
  }
}

// A signal the starter ignores (nohup, a trap '' in a script) stays ignored.
TEST_F(EndingsTest, ASignalIgnoredByTheStarterStaysIgnored) {
  auto screen = start_in_shell(board, "trap '' USR1 TERM PIPE; exec \"$0\"");
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  for (const int sig : {SIGUSR1, SIGTERM, SIGPIPE}) kill(screen->child_pid(), sig);
  screen->settle(300);
  EXPECT_TRUE(carries_on(screen->child_pid())) << state_of(screen->child_pid());
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// Started in the background, the program is stopped as it takes the
// terminal; `kill %1` must then end it, not stop it again as the restore
// touches the terminal from the background.
TEST_F(EndingsTest, AJobStoppedInTheBackgroundEndsOnKill) {
  auto screen = start_in_shell(board,
                               "set -m; \"$0\" & job=$!; "
                               "until grep -q ') T' /proc/$job/stat; do sleep 0.05; done; "
                               // wait also returns while the job is still stopped
                               "kill %1; stopped=$((128 + $(kill -l TTOU))); "
                               "until wait $job; s=$?; [ $s != $stopped ]; do sleep 0.05; done; "
                               "echo \"ended $s\"");
  EXPECT_EQ(screen->wait_exit(), 0);
  EXPECT_NE(screen->raw_output().find("ended 143"), std::string::npos) << screen->raw_output();
  EXPECT_TRUE(cooked(screen->master_fd()));
}

// A terminal that takes nothing more: its buffer full and nobody reading
// (a stalled connection), or its output paused. The program waits in a
// write; a signal must still end it at once, with the keyboard's modes
// back. Where the buffer was full, what it held is dropped so that the
// cursor comes back; paused output gets nothing.
TEST_F(EndingsTest, ATerminalThatTakesNothingDoesNotHoldUpTheEnd) {
  board.write_board(numbered_conferences(3000));
  for (const bool paused : {false, true}) {
    for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(name_of(sig) + (paused ? ", output paused" : ", buffer full"));
      auto screen = start_screen(board.dir());
      ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
      int slave = -1;
      if (paused) {
        slave = open(ptsname(screen->master_fd()), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        ASSERT_EQ(tcflow(slave, TCOOFF), 0);
        screen->send("\r");
      }
      // Pages asked for one at a time (keys typed ahead are answered with a
      // single repaint) and never read, until the terminal's buffer is full.
      const auto give_up = Clock::now() + std::chrono::seconds(20);
      for (int pages = 0; !stuck_in_write(screen->child_pid()) && Clock::now() < give_up;) {
        if (!paused && pages < 149) {
          screen->send("\r");
          ++pages;
        }
        std::this_thread::sleep_for(milliseconds(10));
      }
      ASSERT_TRUE(stuck_in_write(screen->child_pid()));

      kill(screen->child_pid(), sig);
      EXPECT_TRUE(ends_within(screen->child_pid(), milliseconds(1000)));
      EXPECT_TRUE(cooked(screen->master_fd()));
      if (paused) {
        tcflow(slave, TCOON);
        close_fd(slave);
      }
      EXPECT_EQ(screen->wait_exit(), 128 + sig);
      if (!paused) {
        screen->settle(50);
        EXPECT_TRUE(screen->cursor_visible());
      }
    }
  }
}

// Ended by a signal at a prompt, the program leaves its screen as it was
// and the cursor at the start of a line below all it shows, so that the
// shell's "Terminated" and its prompt stand on lines of their own. On a
// terminal shorter than the screen the prompt is on its last row: the
// terminal scrolls up one row for that line.
TEST_F(EndingsTest, ASignalAtAPromptLeavesTheCursorOnAFreshLineBelowTheScreen) {
  const struct {
    const char* prompt;
    const char* keys;  // from the first page to the prompt
    const char* text;  // on the prompt's row
  } prompts[] = {
      {"top page prompt", "", "Top Of List: Any key to continue"},
      {"page prompt", "\r", "Any key to continue or PgUp"},
      {"end prompt", "\r\r", "End of file: (Esc) to quit or PgUp"},
  };
  for (const int rows : {25, 30, 20}) {
    for (const auto& prompt : prompts) {
      for (const int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(std::to_string(rows) + " rows, " + prompt.prompt + ", " + name_of(sig));
        PtyOptions options;
        options.dir = board.dir();
        options.rows = rows;
        PtyScreen screen(options);
        const int prompt_row = std::min(rows, 24);
        ASSERT_TRUE(screen.wait_for_text(prompt_row, "Top Of List"));
        screen.send(prompt.keys);
        ASSERT_TRUE(screen.wait_for_text(prompt_row, prompt.text));
        screen.settle(50);
        std::vector<std::string> before;
        for (int row = 1; row <= rows; ++row) before.push_back(screen.row_text(row));

        kill(screen.child_pid(), sig);
        ASSERT_EQ(screen.wait_exit(), 128 + sig);
        screen.settle(50);
        // Only where the prompt was on the last row has the terminal
        // scrolled, by one row.
        const int scrolled = prompt_row == rows ? 1 : 0;
        for (int row = 1; row <= rows; ++row) {
          const std::size_t was = static_cast<std::size_t>(row - 1 + scrolled);
          EXPECT_EQ(screen.row_text(row), was < before.size() ? before[was] : padded(""))
              << "row " << row;
        }
        EXPECT_EQ(screen.cursor_col(), 1);
        EXPECT_EQ(screen.cursor_row(), prompt_row - scrolled + 1);
        EXPECT_TRUE(screen.cursor_visible());
      }
    }
  }
}

// `plixen | head -1`: once the reader has gone the program ends as any
// filter does, by SIGPIPE and without a word. A starter that ignores
// SIGPIPE asks to hear of the failure, and gets the message and status 2.
TEST_F(EndingsTest, AReaderThatGoesAwayEndsTheListingQuietly) {
  board.write_board(numbered_conferences(5000));  // far more than a pipe holds
  for (const auto& c : reader_gone_starters) {
    SCOPED_TRACE(c.setup);
    RunOptions options;
    options.dir = board.dir();
    options.program = "/bin/bash";
    options.args = {
        "-c", c.setup + "\"$0\" 2>errors | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}; cat errors",
        PLIXEN_BINARY};
    options.input = std::string(300, '\r');
    const RunResult result = run_redirected(options);
    EXPECT_EQ(result.out, c.status + "\n" + c.error);
    EXPECT_EQ(result.err, "");
  }
}

// The same with the keyboard on a terminal, Enter typed meanwhile: its
// modes come back too. (A key typed just as plixen gives the terminal back
// is echoed, so the shell's line may not stand on row 1.)
TEST_F(EndingsTest, AReaderThatGoesAwayGivesTheKeyboardBack) {
  board.write_board(numbered_conferences(2000));
  auto screen =
      start_in_shell(board, "\"$0\" | head -c 1 >/dev/null; echo \"ended ${PIPESTATUS[0]}\"");
  const auto ended = [&] { return screen->raw_output().find("ended") != std::string::npos; };
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (!screen->wait_until(ended, 50) && Clock::now() < give_up) {
    if (!cooked(screen->master_fd())) screen->send("\r");
  }
  EXPECT_NE(screen->raw_output().find("ended 141"), std::string::npos) << screen->raw_output();
  EXPECT_EQ(screen->raw_output().find("plixen"), std::string::npos);
  EXPECT_EQ(screen->wait_exit(), 0);
  EXPECT_TRUE(cooked(screen->master_fd()));
}

// A reader that goes away while plixen waits for a key, with no key ever
// coming, ends it then and there, as SIGPIPE would (or, for a starter that
// ignores SIGPIPE, with the message and status 2); so does one gone before
// a print's banner is written. The keys come from the terminal, or from a
// pipe that never ends (a FIFO opened for reading and writing); the banner
// goes into a FIFO whose reader closed before plixen started.
TEST_F(EndingsTest, AReaderThatGoesAwayWhileNothingIsWrittenEndsTheRunAtOnce) {
  const struct {
    const char* name;
    const char* run;  // sets `status` and leaves plixen's standard error in `errors`
  } ways[] = {
      {"keys from the terminal",
       "\"$0\" 2>errors | head -c 1 >/dev/null; echo ${PIPESTATUS[0]} >status"},
      {"keys from a pipe that stays open",
       "mkfifo keys; \"$0\" <>keys 2>errors | head -c 1 >/dev/null; echo ${PIPESTATUS[0]} >status"},
      {"the banner of a print",
       "mkfifo out; exec 4<>out 5>out 4<&-; PLIXEN_PRINTER='|cat >/dev/null' \"$0\" /P >&5 "
       "2>errors; echo $? >status"},
  };
  for (const auto& way : ways) {
    for (const auto& starter : reader_gone_starters) {
      SCOPED_TRACE(std::string(way.name) + ", " + starter.setup);
      const Board here;  // a folder of its own for the FIFOs
      here.write_board(numbered_conferences(45));
      auto screen = start_in_shell(here, starter.setup + way.run);
      EXPECT_EQ(screen->wait_exit(), 0) << "no key was typed, and plixen still waits";
      EXPECT_EQ(read_file(here.path("status")), starter.status + "\n");
      EXPECT_EQ(read_file(here.path("errors")), starter.error);
      EXPECT_TRUE(cooked(screen->master_fd()));
    }
  }
}

// A print stopped on the way: by a signal from outside, or by Ctrl+C or
// Ctrl+\ on the program's own terminal while the printer takes nothing.
// The run ends by that signal at once, not after the printer's thirty
// seconds, and both the terminal and the printer's line get their settings
// back; so they do at a normal end.
TEST_F(EndingsTest, APrintStoppedOnTheWayGivesTheTerminalAndThePrinterLineBack) {
  const NoCoreDumps no_cores;
  const struct {
    const char* name;
    int signal;       // sent from outside; 0: none
    const char* key;  // typed on the keyboard; empty: none
    int status;
  } cases[] = {
      {"printed to the end", 0, "", 0},      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},  {"Ctrl+C", 0, "\x03", 128 + SIGINT},
      {"Ctrl+\\", 0, "\x1c", 128 + SIGQUIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPrinter printer;
    const int line = open(printer.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(line, &before), 0);
    const bool stopped = c.status != 0;
    if (stopped) printer.stop_output();

    auto screen = start_screen(board.dir(), {"/P"}, {{"PLIXEN_PRINTER", printer.slave_path()}});
    if (stopped) {
      ASSERT_TRUE(screen->wait_for_raw_mode());
      // The printer's line is raw once the print has begun.
      const auto give_up = Clock::now() + std::chrono::seconds(10);
      termios now{};
      while (tcgetattr(line, &now) == 0 && (now.c_lflag & ICANON) != 0 && Clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      ASSERT_EQ(now.c_lflag & ICANON, 0u);
      // Ctrl+Z stops nothing: a suspended print would hold the printer.
      screen->send("\x1a");
      screen->settle(200);
      EXPECT_TRUE(carries_on(screen->child_pid())) << state_of(screen->child_pid());

      const auto stopped_at = Clock::now();
      if (c.signal != 0) kill(screen->child_pid(), c.signal);
      screen->send(c.key);
      EXPECT_TRUE(ends_within(screen->child_pid(), milliseconds(5000)));
      EXPECT_LT(Clock::now() - stopped_at, std::chrono::seconds(5));
    }
    EXPECT_EQ(screen->wait_exit(), c.status);
    screen->settle(50);
    EXPECT_TRUE(screen->cursor_visible());
    EXPECT_TRUE(cooked(screen->master_fd()));
    termios after{};
    ASSERT_EQ(tcgetattr(line, &after), 0);
    EXPECT_TRUE(same_modes(after, before));
    close(line);
  }
}

// Whether the process waits for a device to take output, in a write or in
// the poll between non-blocking writes, and still does a moment later.
bool waits_for_room(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (int look = 0; look < 2; ++look) {
    const std::string call = read_file(path);
    if (call.rfind(std::to_string(SYS_write) + " ", 0) != 0 &&
        call.rfind(std::to_string(SYS_poll) + " ", 0) != 0) {
      return false;
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  return true;
}

// The modes a fresh pseudo-terminal of the screen's has: those the program
// found at its start, in the tests below.
termios modes_of_a_fresh_terminal() {
  PtyOptions options;
  options.program = "/bin/sleep";
  options.args = {"1"};
  PtyScreen screen(options);
  termios modes{};
  EXPECT_EQ(tcgetattr(screen.master_fd(), &modes), 0);
  return modes;
}

// The printer may be the very terminal the program runs on. However the
// print ends, the terminal is left in the modes it had before the start,
// not in the raw ones the keyboard had when the printer was opened, and
// its interrupt and quit keys stop the print as they stop any other.
TEST(PrintToTheTerminalItselfTest, EveryEndGivesBackTheModesOfTheStart) {
  const NoCoreDumps no_cores;
  const termios before = modes_of_a_fresh_terminal();
  Board board;
  // More than a terminal holds unread: the print waits for it.
  board.write_board(numbered_conferences(2000));
  const struct {
    const char* name;
    int signal;       // sent from outside; 0: none
    const char* key;  // typed on the keyboard; empty: none
    int status;
  } cases[] = {
      {"SIGTERM", SIGTERM, "", 128 + SIGTERM},
      {"SIGHUP", SIGHUP, "", 128 + SIGHUP},
      {"Ctrl+C", 0, "\x03", 128 + SIGINT},
      {"Ctrl+\\", 0, "\x1c", 128 + SIGQUIT},
  };
  for (const char* printer : {"/dev/tty", "/dev/stdout"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(printer) + ", " + c.name);
      auto screen = start_screen(board.dir(), {"/P"}, {{"PLIXEN_PRINTER", printer}});
      ASSERT_TRUE(screen->wait_for_raw_mode());
      // Nothing more is read from the terminal: the print comes to a halt.
      const auto give_up = Clock::now() + std::chrono::seconds(10);
      bool halted = false;
      while (!(halted = waits_for_room(screen->child_pid())) && Clock::now() < give_up) {
        std::this_thread::sleep_for(milliseconds(20));
      }
      ASSERT_TRUE(halted);
      if (c.signal != 0) kill(screen->child_pid(), c.signal);
      screen->send(c.key);
      EXPECT_TRUE(ends_within(screen->child_pid(), milliseconds(5000)));
      EXPECT_EQ(screen->wait_exit(), c.status);
      termios after{};
      ASSERT_EQ(tcgetattr(screen->master_fd(), &after), 0);
      EXPECT_TRUE(same_modes(after, before));
    }
  }
}

// ---------------------------------------------------------------------------
// The fatal report's key wait.

// A printer that is not there: a fatal report, which on a terminal waits
// for its key.
std::vector<std::string> failing_print_environment(const Board& board) {
  return child_environment({{"TERM", "xterm-256color"},
                            {"LANG", "C.UTF-8"},
                            {"PLIXEN_PRINTER", board.path("no-such-printer")}});
}

// However the report's key wait ends, without a key, the run has failed
// and says so: status 2. The keys may come from one terminal and the
// screen be another (a person watching, another at the keyboard); a
// screen that hangs up leaves nobody to read the report, and the run does
// not wait on for a key from the other terminal. A starter that ignores
// SIGHUP lets a hang-up of the one terminal through as the end of the keys.
TEST(FatalReportKeyWaitTest, EndsWithStatusTwoHoweverTheWaitEndsWithoutAKey) {
  enum class Gone { keyboard, screen, the_one_terminal };
  const struct {
    const char* name;
    Gone gone;
  } cases[] = {
      {"the keyboard's terminal hangs up", Gone::keyboard},
      {"the screen's terminal hangs up", Gone::screen},
      {"the one terminal hangs up, SIGHUP ignored", Gone::the_one_terminal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.write_board(numbered_conferences(3));
    PtyOptions options;
    options.run_program = false;
    PtyScreen keyboard(options);
    PtyScreen screen(options);
    std::vector<std::string> env = failing_print_environment(board);
    std::vector<std::string> args = child_arguments("", {"/P"});
    ForkedChild child([&] {
      if (c.gone == Gone::the_one_terminal) {
        screen.take_in_child({0, 1, 2}, true);
        ::signal(SIGHUP, SIG_IGN);
      } else {
        // Neither is the controlling terminal: a hang-up sends no SIGHUP.
        keyboard.take_in_child({0}, false);
        screen.take_in_child({1, 2}, false);
      }
      if (::chdir(board.dir().c_str()) != 0) ::_exit(126);
      ::execve(args[0].c_str(), c_string_vector(args).data(), c_string_vector(env).data());
      ::_exit(127);
    });
    ASSERT_TRUE(screen.wait_for_text(4, "Hit any key to return to system"));
    EXPECT_EQ(screen.row_text(2).substr(0, 18), "Device unavailable");
    (c.gone == Gone::keyboard ? keyboard : screen).hang_up();
    EXPECT_TRUE(ends_within(child.pid(), milliseconds(5000))) << "still waits for a key";
    EXPECT_EQ(child.wait_exit(), 2);
  }
}

// The disk fails under the listing, and it fails again as the ending
// closes database.cfg: the first report stands, and the second failure
// shows nothing more, neither on standard output nor on standard error
// nor on the screen. Mounting the failing disk needs root.
TEST(FatalReportEndingTest, AFailureWhileTheReportIsShownAddsNoSecondReport) {
  ScratchDir scratch;
  ASSERT_EQ(::mkdir(scratch.path("disk").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(scratch.path("mount").c_str(), 0755), 0);
  const auto conferences = numbered_conferences(10);
  scratch.write_file("disk/database.cfg", encode_database(conferences));
  scratch.write_file("disk/main.cfg", std::string(358, 'm'));
  const std::string mount = scratch.path("mount");
  // Reads fail from the third record on, and every close of database.cfg.
  FailingDisk disk(FAILING_FS, scratch.path("disk"), mount, 2 * 131, /*close_fails=*/true);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a FUSE file system here (needs root and /dev/fuse)";
  }
  const std::string error_line = "plixen: Device I/O error (database.cfg: Input/output error)";

  RunOptions options;
  options.dir = mount;
  const RunResult listed = run_redirected(options);
  EXPECT_EQ(listed.out,
            expected_page(conferences, 1, 2) + fatal_report("Device I/O error", "0001:0040"));
  EXPECT_EQ(listed.err, error_line + "\n");
  EXPECT_EQ(listed.status, 2);

  auto screen = start_screen(mount);
  // The rows of the screen that hold `text`.
  const auto rows_with = [&](const std::string& text) {
    int rows = 0;
    for (int row = 1; row <= 25; ++row) {
      rows += screen->row_text(row).find(text) != std::string::npos ? 1 : 0;
    }
    return rows;
  };
  ASSERT_TRUE(screen->wait_until([&] { return rows_with("Hit any key") > 0; }));
  screen->settle(600);  // past the pause that drops keys typed ahead
  screen->send("x");
  EXPECT_EQ(screen->wait_exit(), 2);
  screen->settle(50);
  EXPECT_EQ(rows_with(" in module PLIXEN "), 1);
  EXPECT_EQ(rows_with("plixen: "), 1);
  EXPECT_EQ(screen->row_text(6),
            padded("Device I/O error in module PLIXEN   at address 0001:0040"));
  EXPECT_EQ(screen->row_text(9), padded(error_line));
  screen.reset();
  EXPECT_TRUE(disk.stop()) << "still mounted";
}

}  // namespace
}  // namespace plixen::test
