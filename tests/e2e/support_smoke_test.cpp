// The harness itself, against plain system programs: if these fail, no
// end-to-end result about plixen can be trusted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/conference_record.h"
#include "support/board.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/written_cells.h"

namespace plixen::test {
namespace {

// Runs small shell scripts, system programs and hand-made byte streams through the end-to-end
// support code and compares what comes back with values worked out in advance. The two shell
// helpers, one for redirected streams and one for a pseudo-terminal, overwrite the program and
// arguments in the options they are given, so a test sets only the rest, such as input, time limit
// or environment. Where a terminal test depends on how far its script has got, it waits for a
// visible sign, such as a hidden cursor or raw mode, before it reads cells or sends keys.
RunResult shell(const std::string& script, RunOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return run_redirected(options);
}

TEST(RunRedirectedTest, CapturesBothStreamsAndExitStatus) {
  // The shell's printf turns \000 into a NUL byte, so the expected string needs its explicit
  // length of 3; output cut at the NUL would be just "a".
  RunResult r = shell("printf 'a\\000b'; printf oops >&2; exit 3");
  EXPECT_EQ(r.out, std::string("a\0b", 3));
  EXPECT_EQ(r.err, "oops");
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.timed_out);
}

TEST(RunRedirectedTest, DeathBySignalIs128PlusSignal) {
  // $$ is the shell's own process number, so the shell itself dies of SIGTERM (15) and the status
  // is 143.
  EXPECT_EQ(shell("kill -TERM $$").status, 128 + 15);
}

TEST(RunRedirectedTest, LargeInputAndOutputDoNotDeadlock) {
  RunOptions options;
  options.program = "/bin/cat";
  // 3 MiB is far more than a pipe holds, and cat stops reading while its output is not drained.
  // Sending all the input before reading any output would hang here.
  options.input.resize(3 << 20);
  // Since 7 is odd, the pattern passes through all 256 byte values before it repeats, so shifted
  // or altered bytes show up.
  for (std::size_t i = 0; i < options.input.size(); ++i)
    options.input[i] = static_cast<char>(i * 7);
  RunResult r = run_redirected(options);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out == options.input) << "got " << r.out.size() << " bytes";
}

TEST(RunRedirectedTest, ChildThatNeverReadsItsInputStillFinishes) {
  RunOptions options;
  options.input = std::string(1 << 20, 'x');
  // The shell closes its standard input at once, leaving 1 MiB with no reader. The failed write
  // must neither kill the test nor hide the child's output and status.
  RunResult r = shell("exec 0<&-; printf done", options);
  EXPECT_EQ(r.out, "done");
  EXPECT_EQ(r.status, 0);
}

TEST(RunRedirectedTest, TimeoutKillsTheWholeGroup) {
  RunOptions options;
  options.timeout_ms = 300;
  // Killing only the shell would leave the background sleep holding the output open for 30
  // seconds.
  RunResult r = shell("sleep 30 & sleep 30", options);  // the background child holds the pipes too
  EXPECT_TRUE(r.timed_out);
  EXPECT_EQ(r.status, 128 + 9);
}

TEST(RunRedirectedTest, WorkingDirectoryStdoutFileAndEnvironment) {
  Board board;
  setenv("NO_COLOR", "1", 1);
  setenv("PLIXEN_PRINTER", "/dev/null", 1);
  RunOptions options;
  options.dir = board.dir();
  options.stdout_path = board.path("out.txt");
  options.env = {{"ESCDELAY", "25"}, {"HOME", "/nowhere"}};
  RunResult r = shell(
      "pwd; echo ${NO_COLOR-unset} ${PLIXEN_PRINTER-unset} $ESCDELAY $HOME; [ -t 0 ] || echo notty",
      options);
  // Cleared before the first check that can end the test, so that later tests in this process do
  // not inherit them.
  unsetenv("NO_COLOR");
  unsetenv("PLIXEN_PRINTER");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::ifstream in(board.path("out.txt"));
  std::stringstream text;
  text << in.rdbuf();
  char real[4096];
  // The scratch path may contain symbolic links, so they are resolved before comparing with what
  // pwd printed.
  ASSERT_NE(realpath(board.dir().c_str(), real), nullptr);
  EXPECT_EQ(text.str(), std::string(real) + "\nunset unset 25 /nowhere\nnotty\n");
}

TEST(RunRedirectedTest, WriteToAFullDeviceFails) {
  RunOptions options;
  // Every write to /dev/full fails with "no space left", which printf reports through its exit
  // status.
  options.stdout_path = "/dev/full";
  EXPECT_NE(shell("printf x", options).status, 0);
}

TEST(BoardFixtureTest, RecordFieldsSitWhereTheReaderLooks) {
  Conference c;
  c.long_name = "Ham Radio Chat";
  c.file_name = "HAMCHAT";
  c.conf_type = 'E';
  c.qwk_number = -32768;
  c.handle_kind = 2;
  // 256 has a zero low byte, so a reader that took only that byte would get 0.
  c.net_flag = 256;
  std::string bytes = encode_record(c);
  // The copy below takes its length from this string, so a wrong size has to end the test first.
  ASSERT_EQ(bytes.size(), 131u);
  ConferenceRecord record;
  std::memcpy(record.bytes.data(), bytes.data(), bytes.size());
  EXPECT_EQ(record.long_name(), "Ham Radio Chat                  ");
  EXPECT_EQ(record.file_name(), "HAMCHAT ");
  EXPECT_EQ(record.conf_type(), 'E');
  EXPECT_EQ(record.qwk_number(), -32768);
  EXPECT_EQ(record.handle_kind(), 2);
  EXPECT_EQ(record.net_flag(), 256);
  // Bytes 8 to 39 and 99 to 130 hold filler rather than blanks or zeros, so a field read from the
  // wrong offset does not pass for an empty one.
  EXPECT_EQ(bytes.substr(8, 32), std::string(32, '\xEE'));
  EXPECT_EQ(bytes.substr(99), std::string(32, '\xEE'));
}

TEST(BoardFixtureTest, WritesBothFilesAndCleansUp) {
  std::string dir;
  {
    Board board;
    dir = board.dir();
    auto conferences = numbered_conferences(45);
    EXPECT_EQ(conferences[44].long_name, "Conference 0045");
    EXPECT_EQ(conferences[44].file_name, "CONF0045");
    board.write_board(conferences);
    // A folder without permissions cannot be listed by an ordinary user, yet the clean-up must
    // remove it with the rest.
    mkdir(board.path("locked").c_str(), 0);
    struct stat st{};
    ASSERT_EQ(stat(board.path("database.cfg").c_str(), &st), 0);
    // One 131-byte record for each conference and nothing else: 5895 bytes.
    EXPECT_EQ(st.st_size, 45 * 131);
    ASSERT_EQ(stat(board.path("main.cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 358);
  }
  struct stat st{};
  EXPECT_NE(stat(dir.c_str(), &st), 0);
}

PtyScreen shell_on_pty(const std::string& script, PtyOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return PtyScreen(options);
}

TEST(PtyScreenHarnessTest, ReadsBackPositionsColoursAndCursor) {
  PtyScreen screen = shell_on_pty(
      "stty size; echo $TERM;"
      "printf '\\033[3;5H\\033[31;44mR\\033[0;5;92mG\\033[0m\\342\\226\\210\\033[?25l';"
      "read line; printf '\\033[?25h\\033[10;1Hgot:%s' \"$line\"; exit 4");
  // Hiding the cursor is the last thing the script writes before it waits for a line, so
  // everything before it is on the screen by then.
  ASSERT_TRUE(screen.wait_until([&] { return !screen.cursor_visible(); }));
  EXPECT_EQ(screen.row_text(1).substr(0, 6), "25 80 ");
  EXPECT_EQ(screen.row_text(2).substr(0, 15), "xterm-256color ");
  SeenCell red = screen.cell(3, 5);
  EXPECT_EQ(red.glyph, "R");
  EXPECT_EQ(red.foreground, 4);  // red is 4 on the PC, 1 in the terminal's order
  EXPECT_EQ(red.background, 1);  // and blue the other way round
  EXPECT_FALSE(red.blink);
  SeenCell green = screen.cell(3, 6);
  // Code 92 is bright green: green is 2 in both colour orders, and brightness adds 8. The 0 before
  // it has already dropped the blue background.
  EXPECT_EQ(green.foreground, 10);
  EXPECT_EQ(green.background, 0);
  EXPECT_TRUE(green.blink);
  SeenCell block = screen.cell(3, 7);
  EXPECT_EQ(block.glyph, "\u2588");
  EXPECT_EQ(block.foreground, 7);
  EXPECT_EQ(screen.cell(3, 8).glyph, " ");
  EXPECT_EQ(screen.row_text(3).size(), 80u + 2u);  // 79 one-byte cells and one three-byte glyph
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_col(), 8);

  screen.send("typed\r");
  ASSERT_TRUE(screen.wait_for_text(10, "got:typed"));
  EXPECT_EQ(screen.wait_exit(), 4);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_NE(screen.raw_output().find("\033[?25l"), std::string::npos);
}

TEST(PtyScreenHarnessTest, StdoutToAPipeWhileTheTerminalStaysControlling) {
  PtyOptions options;
  options.stdout_to_pty = false;
  options.env = {{"TERM", "vt100"}};
  PtyScreen screen =
      shell_on_pty("printf 'to pipe %s' $TERM; [ -t 0 ] && printf 'on tty' >/dev/tty", options);
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.piped_stdout(), "to pipe vt100");
  EXPECT_EQ(screen.row_text(1).substr(0, 7), "on tty ");
}

TEST(PtyScreenHarnessTest, EightBitTerminalAndLightBackground) {
  PtyOptions options;
  options.eight_bit = true;
  options.light_background = true;
  // e acute in Latin-1; 0x9B is CSI on an 8-bit terminal; line drawing
  // through the G1 set.
  PtyScreen screen = shell_on_pty(
      "printf '\\033[6;1H'; echo $LANG; printf '\\033[H\\351\\2335;1H\\033)0\\016q\\017q\\033[41m "
      "\\033[0m'; sleep 60",
      options);
  // The script writes row 6 before row 5, so the locale line is there too once the "q" is seen.
  ASSERT_TRUE(screen.wait_for_text(5, "q"));
  EXPECT_EQ(screen.cell(1, 1).glyph, "\u00e9");
  // The same letter is sent twice: \016 switches to the line-drawing set, giving a horizontal
  // line, and \017 switches back, giving a plain q.
  EXPECT_EQ(screen.row_text(5).substr(0, 5), "\u2500q ");
  const SeenCell own = screen.cell(1, 2);
  EXPECT_TRUE(own.default_background);
  EXPECT_EQ(own.background, 7);
  EXPECT_EQ(own.foreground, 0);
  const SeenCell red = screen.cell(5, 3);
  EXPECT_FALSE(red.default_background);
  EXPECT_EQ(red.background, 4);
  EXPECT_EQ(screen.row_text(6).substr(0, 8), "C.UTF-8 ") << "the locale a child gets by default";
}

TEST(WrittenCellsReplayTest, AnEraseLeavesTheTerminalsOwnColours) {
  // Blue clear, "AB" in yellow on blue, then row 2 erased to its end and one
  // cell written there; the screen scrolls up one row at the end.
  const WrittenCells cells("\033[44m\033[2J\033[H\033[93mAB\033[2;1H\033[K\033[2;4HC\033[0;5mD", 3,
                           10);
  EXPECT_FALSE(cells.at(1, 3).written) << "an erase fills nothing";
  const WrittenCell a = cells.at(1, 1);
  EXPECT_TRUE(a.written);
  EXPECT_EQ(a.glyph, "A");
  // Yellow is 3 in the terminal's order and 6 on the PC; the bright form adds 8, giving 14.
  EXPECT_EQ(a.foreground, 14);
  EXPECT_EQ(a.background, 1);
  EXPECT_FALSE(cells.at(2, 3).written);
  EXPECT_EQ(cells.at(2, 4).glyph, "C");
  const WrittenCell d = cells.at(2, 5);
  // The reset before "D" returns to the terminal's own colours, reported as -1 because no colour
  // number was chosen.
  EXPECT_EQ(d.foreground, -1);
  EXPECT_EQ(d.background, -1);
  EXPECT_TRUE(d.blink);

  // A newline on the last of 3 rows scrolls: "AB" leaves at the top, and the new bottom row has
  // not been written.
  const WrittenCells scrolled("AB\033[3;1H\n", 3, 10);
  EXPECT_FALSE(scrolled.at(1, 1).written);
  EXPECT_FALSE(scrolled.at(3, 1).written);
}

TEST(PtyScreenHarnessTest, WaitsForTheProgramToTakeTheTerminalRaw) {
  PtyScreen screen =
      shell_on_pty("sleep 0.2; stty raw -echo; dd bs=1 count=1 2>/dev/null | od -An -tx1");
  // A carriage return sent before raw mode would reach the program as a line feed, 0a instead of
  // 0d.
  ASSERT_TRUE(screen.wait_for_raw_mode());
  screen.send("\r");
  EXPECT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.row_text(1).substr(0, 4),
            " 0d ");  // CR as typed: not turned into LF, not echoed
}

TEST(PtyScreenHarnessTest, AnswersTerminalQueriesAndKillsALeftoverChild) {
  // A cursor position report comes back from the emulator as a terminal's would.
  PtyScreen screen = shell_on_pty(
      "stty raw -echo; printf '\\033[5;7H\\033[6n'; dd bs=6 count=1 2>/dev/null | od -c; sleep 60");
  ASSERT_TRUE(screen.wait_until([&] {
    // The reply is ESC [ 5 ; 7 R, the six bytes dd reads, and od shows ESC as 033. Every row is
    // searched, so the test does not depend on where od's line lands.
    for (int row = 1; row <= 25; ++row) {
      if (screen.row_text(row).find("033   [   5   ;   7   R") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_EQ(screen.wait_exit(100), -1);  // still sleeping; the destructor has to end it
}

TEST(PtyPrinterHarnessTest, CollectsALongStreamAndSurvivesTheProgramsClose) {
  PtyPrinter printer;
  RunOptions options;
  options.env = {{"PLIXEN_PRINTER", printer.slave_path()}};
  RunResult r = shell(
      "head -c 30000 /dev/zero | tr '\\000' A > \"$PLIXEN_PRINTER\" && printf 'B\\n' > "
      "\"$PLIXEN_PRINTER\"",
      options);
  EXPECT_EQ(r.status, 0);
  std::string bytes = printer.bytes();
  // 30000 letters, then "B" and a newline that the terminal expands to CR LF: 30003 bytes. The
  // second redirection opens the slave again after the first writer has closed it.
  EXPECT_EQ(bytes.size(), 30003u);
  EXPECT_EQ(bytes.substr(29998), "AAB\r\n");  // the line discipline is the slave's default
}

TEST(PtyPrinterHarnessTest, StoppedOutputBlocksAWriterAndHangUpFailsIt) {
  PtyPrinter printer;
  RunOptions options;
  options.env = {{"PLIXEN_PRINTER", printer.slave_path()}};
  options.timeout_ms = 500;
  printer.stop_output();
  EXPECT_TRUE(shell("printf x > \"$PLIXEN_PRINTER\"", options).timed_out);

  // A writer that holds the slave when the printer hangs up fails its next
  // write. (Opening the path after the hang-up would race with another
  // test's new pty taking the same number, and write into that one.)
  PtyPrinter other;
  // O_NOCTTY keeps the slave from becoming the test's controlling terminal, and O_NONBLOCK keeps
  // the test itself from blocking on it.
  const int writer = ::open(other.slave_path().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  other.hang_up();
  EXPECT_EQ(::write(writer, "x", 1), -1);
  EXPECT_EQ(errno, EIO);
  ::close(writer);
  EXPECT_EQ(other.bytes(), "");
}

}  // namespace
}  // namespace plixen::test
