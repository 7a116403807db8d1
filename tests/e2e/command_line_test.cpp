// The command line as Linux programs take it: -h for --help, an argument
// that looks like an option and is none refused before anything else
// happens, and a usage or version text that cannot be written told as a
// failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/version.h"
#include "support/board.h"
#include "support/pty_screen.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

// Refused before any file is read (the folder of the redirected run has no
// database.cfg to report missing) or anything drawn (on the terminal, the
// two lines are all that shows, and the keyboard was never made raw), the
// first argument that starts with '-' deciding.
TEST(CommandLineTest, RefusesAnUnknownOptionBeforeAnythingIsReadOrDrawn) {
  const std::string try_help = "Try 'plixen --help'.\n";
  const struct {
    std::vector<std::string> args;
    std::string first_line;
  } cases[] = {
      {{"-x"}, "plixen: unknown option '-x'"},
      {{"-m"}, "plixen: unknown option '-m' (monochrome is /M)"},
      {{"-p"}, "plixen: unknown option '-p' (printing is /P)"},
      {{"-P", "/M"}, "plixen: unknown option '-P' (printing is /P)"},
      {{"/P", "--verbose"}, "plixen: unknown option '--verbose'"},
      {{"-x", "--help"}, "plixen: unknown option '-x'"},
      {{"--help=all"}, "plixen: unknown option '--help=all'"},
      {{"--versio"}, "plixen: unknown option '--versio'"},
      {{"-"}, "plixen: unknown option '-'"},
      {{"-C"}, "plixen: option '-C' requires a directory"},
      {{"/P", "-C", "/tmp", "-C"}, "plixen: option '-C' requires a directory"},
      {{"-C", "/no/such/folder", "-x"}, "plixen: unknown option '-x'"},
  };
  Board empty;
  Board board;
  board.write_board(numbered_conferences(45));
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    RunOptions options;
    options.dir = empty.dir();
    options.args = c.args;
    const RunResult redirected = run_redirected(options);
    EXPECT_EQ(redirected.status, 2);
    EXPECT_EQ(redirected.out, "");
    EXPECT_EQ(redirected.err, c.first_line + "\n" + try_help);

    PtyOptions on_terminal;
    on_terminal.dir = board.dir();
    on_terminal.args = c.args;
    PtyScreen screen(on_terminal);
    EXPECT_EQ(screen.wait_exit(), 2);
    EXPECT_EQ(screen.raw_output(), c.first_line + "\r\n" + "Try 'plixen --help'.\r\n");
    EXPECT_TRUE(cooked(screen.master_fd()));
  }
}

// An argument echoed in a message is shown escaped, so that it cannot drive
// the terminal the message goes to: no ESC, BEL or C1 control (here the
// 8-bit CSI, and the same in UTF-8) reaches standard error as it is,
// whatever the locale.
TEST(CommandLineTest, ArgumentsInMessagesAreShownEscaped) {
  const struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"-\x1b]0;title\a\x9b"
        "2J\xc2\x9b"},
       "plixen: unknown option '-\\e]0;title\\a\\x9b"
       "2J\\xc2\\x9b'\nTry 'plixen --help'.\n",
       2},
      {{"-C", "no\x1b[31m\tsuch\x9b"},
       "plixen: no\\e[31m\\tsuch\\x9b: No such file or directory\n",
       1},
  };
  const auto raw_control = [](const std::string& text) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 32 && byte != '\n') || (byte >= 127 && byte < 0xA0)) return true;
    }
    return false;
  };
  Board empty;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    for (const char* lang : {"", "C", "C.UTF-8"}) {
      RunOptions options;
      options.dir = empty.dir();
      options.args = c.args;
      if (*lang != '\0') options.env = {{"LANG", lang}};
      const RunResult result = run_redirected(options);
      EXPECT_EQ(result.status, c.status) << lang;
      EXPECT_EQ(result.out, "") << lang;
      EXPECT_EQ(result.err, c.err) << lang;
      EXPECT_FALSE(raw_control(result.err)) << lang;
    }
  }
}

TEST(CommandLineTest, DashHIsHelp) {
  Board empty;  // a listing would report database.cfg missing
  const auto run = [&](std::vector<std::string> args) {
    RunOptions options;
    options.dir = empty.dir();
    options.args = std::move(args);
    return run_redirected(options);
  };
  const RunResult help = run({"--help"});
  ASSERT_EQ(help.status, 0);
  ASSERT_NE(help.out.find("Usage: plixen"), std::string::npos);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-h"}, {"/P", "-h", "--version"}, {"-h", "-x"}}) {
    SCOPED_TRACE(joined(args));
    const RunResult result = run(args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, help.out);
    EXPECT_EQ(result.err, "");
  }
}

// As GNU programs do: a text that cannot be written is told on standard
// error with status 2. A reader that has gone ends the program by SIGPIPE,
// without a word, unless its starter ignores SIGPIPE and so asks to hear.
TEST(CommandLineTest, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  const struct {
    const char* name;
    const char* run;  // "$0" is plixen, "$1" the argument
    std::string status;
    std::string error;
  } ways[] = {
      {"to /dev/full", "\"$0\" \"$1\" >/dev/full", "2\n",
       "plixen: cannot write to standard output: No space left on device\n"},
      // A FIFO whose only reader closed before plixen started.
      {"to a pipe without a reader", "exec 4<>out 5>out 4<&-; \"$0\" \"$1\" >&5", "141\n", ""},
      {"the same with SIGPIPE ignored", "trap '' PIPE; exec 4<>out 5>out 4<&-; \"$0\" \"$1\" >&5",
       "2\n", "plixen: cannot write to standard output: Broken pipe\n"},
  };
  for (const char* argument : {"--help", "-h", "--version"}) {
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(argument) + " " + way.name);
      Board folder;
      RunOptions options;
      options.dir = folder.dir();
      options.program = "/bin/bash";
      options.args = {"-c",
                      std::string("mkfifo out; ") + way.run + " 2>errors; echo $?; cat errors",
                      PLIXEN_BINARY, argument};
      const RunResult result = run_redirected(options);
      EXPECT_EQ(result.out, way.status + way.error);
      EXPECT_EQ(result.err, "");
    }
  }
}

TEST(CommandLineTest, VersionNamesTheCopyrightHolderAndTheLicence) {
  RunOptions options;
  options.args = {"--version"};
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "plixen v" PLIXEN_RELEASE);
  EXPECT_NE(result.out.find("\nCopyright (c) 2026 the plixen authors\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("MIT licence"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace plixen::test
