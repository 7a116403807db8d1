// plixen -C DIR: a run from elsewhere is the run started in DIR, byte for
// byte, whatever it writes (the screen listing, the data, the printed
// pages); a DIR that cannot be entered is told on standard error alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/board.h"
#include "support/files.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

std::vector<std::string> with(std::vector<std::string> first,
                              const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The board is the folder "Projects" in a scratch folder: its path holds
// "/P", which as a directory of -C is no request to print.
class DirectoryOptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(outer.path("Projects").c_str(), 0700), 0);
    outer.write_file("Projects/database.cfg", encode_database(numbered_conferences(45)));
    outer.write_file("Projects/main.cfg", std::string(358, 'm'));
  }
  std::string board() const { return outer.path("Projects"); }

  ScratchDir outer;
  ScratchDir elsewhere;  // where the runs with -C start: no board there
};

// Each way of naming the board, from a folder without one: the same
// standard output, standard error and status as the run started in it.
TEST_F(DirectoryOptionTest, RunsAsIfStartedInTheDirectory) {
  const struct {
    std::vector<std::string> args;
    std::string keys;
  } runs[] = {
      {{}, "\r\r\033"},  // the screen listing, three pages
      {{"/m"}, "\r\033"}, {{"--json"}, ""}, {{"--csv"}, ""}, {{"--html"}, ""},
  };
  const std::vector<std::vector<std::string>> namings = {
      {"-C", board()},
      {"-C" + board()},
      {"-C", outer.dir(), "-C", "Projects"},  // the second from the first
      {"-C", "/", "-C", board().substr(1)},
  };
  for (const auto& run : runs) {
    const RunResult started_there = run_in(board(), run.args, run.keys);
    ASSERT_EQ(started_there.status, 0) << joined(run.args);
    ASSERT_NE(started_there.out.find("Conference 0021"), std::string::npos) << joined(run.args);
    for (const auto& naming : namings) {
      const std::vector<std::string> args = with(naming, run.args);
      SCOPED_TRACE(joined(args));
      const RunResult result = run_in(elsewhere.dir(), args, run.keys);
      EXPECT_EQ(result.out, started_there.out);
      EXPECT_EQ(result.err, started_there.err);
      EXPECT_EQ(result.status, 0);
    }
  }
  // And relative to where the run starts.
  const RunResult relative = run_in(outer.dir(), {"-C", "Projects", "--json"});
  EXPECT_EQ(relative.out, run_in(board(), {"--json"}).out);
}

// The printed pages reach a print command run in the board (its relative
// file is written there) and a printer named relative to it, as from a run
// started there.
TEST_F(DirectoryOptionTest, PrintsFromTheDirectory) {
  const EnvList to_file = {{"PLIXEN_PRINTER", "|cat > printed"}};
  const RunResult started_there = run_in(board(), {"/P"}, "", to_file);
  ASSERT_EQ(started_there.status, 0) << started_there.err;
  const std::string pages = read_file(outer.path("Projects/printed"));
  ASSERT_NE(pages.find("Conference 0041"), std::string::npos);
  ASSERT_EQ(::unlink(outer.path("Projects/printed").c_str()), 0);

  const RunResult printed = run_in(elsewhere.dir(), {"-C", board(), "/P"}, "", to_file);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, started_there.out);
  EXPECT_EQ(read_file(outer.path("Projects/printed")), pages);
  EXPECT_EQ(read_file(elsewhere.path("printed")), "");

  // A device by a name relative to the board: a link there to a pty.
  PtyPrinter printer;
  ASSERT_EQ(::symlink(printer.slave_path().c_str(), outer.path("Projects/lp").c_str()), 0);
  const RunResult on_device =
      run_in(elsewhere.dir(), {"/p", "-C" + board()}, "", {{"PLIXEN_PRINTER", "lp"}});
  EXPECT_EQ(on_device.status, 0) << on_device.err;
  EXPECT_EQ(printer.bytes(), pages);
}

// "/P" and "/M" inside the directory's path are not the options: the list
// shows on the screen, in colour, and nothing is printed.
TEST_F(DirectoryOptionTest, SlashPInTheDirectoryIsNoPrint) {
  const EnvList to_file = {{"PLIXEN_PRINTER", "|cat > printed"}};
  const RunResult started_there = run_in(board(), {}, "\033", to_file);
  ASSERT_NE(started_there.out.find("Top Of List"), std::string::npos);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-C", board()}, {"-C" + board()}}) {
    SCOPED_TRACE(joined(args));
    const RunResult result = run_in(elsewhere.dir(), args, "\033", to_file);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, started_there.out);
    EXPECT_EQ(read_file(outer.path("Projects/printed")), "");
  }

  // On a terminal: the colour screen, as drawn by the run started there.
  ASSERT_EQ(::mkdir(outer.path("Projects/Mono").c_str(), 0700), 0);
  outer.write_file("Projects/Mono/database.cfg", encode_database(numbered_conferences(3)));
  outer.write_file("Projects/Mono/main.cfg", "");
  const auto drawn = [&](const std::string& dir, const std::vector<std::string>& args) {
    PtyOptions options;
    options.dir = dir;
    options.args = args;
    PtyScreen screen(options);
    EXPECT_TRUE(screen.wait_for_text(24, "End of file"));
    EXPECT_EQ(screen.cell(3, 1).foreground, 7);
    EXPECT_EQ(screen.cell(3, 36).foreground, 10) << screen.row_text(3);  // the QWK number
    screen.send("\033");
    EXPECT_EQ(screen.wait_exit(), 0);
    return screen.raw_output();
  };
  EXPECT_EQ(drawn(elsewhere.dir(), {"-C", outer.path("Projects/Mono")}),
            drawn(outer.path("Projects/Mono"), {}));
}

// A directory that is missing, is no directory, or (as an ordinary user)
// may not be entered: "plixen: DIR: reason" on standard error, status 1,
// nothing on standard output, whatever was asked, and on a terminal those
// words are all that reaches it, with the terminal left as a shell keeps
// it. --help and --version do not look at the directory.
TEST_F(DirectoryOptionTest, ADirectoryThatCannotBeEnteredIsToldAlone) {
  outer.write_file("plain", "x");
  const std::string missing = outer.path("Projects/gone");
  const struct {
    std::vector<std::string> naming;
    std::string error;
  } cases[] = {
      {{"-C", missing}, "plixen: " + missing + ": No such file or directory"},
      {{"-C", outer.path("plain")}, "plixen: " + outer.path("plain") + ": Not a directory"},
      {{"-C", board(), "-C", "gone"}, "plixen: gone: No such file or directory"},
      {{"-C", ""}, "plixen: : No such file or directory"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& asked :
         std::vector<std::vector<std::string>>{{}, {"/P"}, {"--json"}, {"--csv"}, {"--html"}}) {
      const std::vector<std::string> args = with(c.naming, asked);
      SCOPED_TRACE(joined(args));
      const RunResult result =
          run_in(elsewhere.dir(), args, "\033", {{"PLIXEN_PRINTER", "|cat > printed"}});
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, c.error + "\n");
      EXPECT_EQ(result.status, 1);
    }
    SCOPED_TRACE(joined(c.naming) + " on a terminal");
    PtyOptions on_terminal;
    on_terminal.dir = elsewhere.dir();
    on_terminal.args = c.naming;
    PtyScreen screen(on_terminal);
    EXPECT_EQ(screen.wait_exit(), 1);
    screen.settle(50);
    EXPECT_EQ(screen.raw_output(), c.error + "\r\n");
    EXPECT_TRUE(cooked(screen.master_fd()));
  }
  EXPECT_EQ(read_file(elsewhere.path("printed")), "");

  const RunResult help = run_in(elsewhere.dir(), {"--help"});
  const RunResult version = run_in(elsewhere.dir(), {"--version"});
  EXPECT_EQ(run_in(elsewhere.dir(), {"-C", missing, "--help"}).out, help.out);
  EXPECT_EQ(run_in(elsewhere.dir(), {"-C" + missing, "--version"}).out, version.out);

  if (::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to become an ordinary user";
  }
  // The scratch folder is its owner's only: another user may not enter it.
  RunOptions options;
  options.dir = "/";
  options.program = "/usr/bin/setpriv";
  options.args = {"--reuid=65534", "--regid=65534", "--clear-groups", PLIXEN_BINARY, "-C", board()};
  const RunResult refused = run_redirected(options);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "plixen: " + board() + ": Permission denied\n");
  EXPECT_EQ(refused.status, 1);
}

}  // namespace
}  // namespace plixen::test
