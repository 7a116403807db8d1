// The command line as Linux programs take it: a usage or version text
// that cannot be written told as a failure.
#include <gtest/gtest.h>

#include <string>

#include "support/board.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

// As GNU programs do: a text that cannot be written is told on standard
// error with status 2. A reader that has gone ends the program by SIGPIPE,
// without a word, unless its starter ignores SIGPIPE and so asks to hear.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsAFailure) {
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
  for (const char* argument : {"--help", "--version"}) {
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

TEST(CommandLine, VersionNamesTheCopyrightHolderAndTheLicence) {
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
