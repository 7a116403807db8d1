// Runs the real plixen binary with redirected standard input and output.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plixen::test {

struct RunOptions {
  std::string dir = ".";                  // working directory
  std::vector<std::string> args;          // after the program name
  std::string input;                      // fed to standard input, then EOF
  bool input_from_tty = false;            // (unused here; see PtyScreen)
  std::vector<std::pair<std::string, std::string>> env;  // added/overridden
  std::string stdout_path;                // when set, stdout goes to this file (e.g. /dev/full)
  int timeout_ms = 20000;                 // the child is killed after this
};

struct RunResult {
  std::string out;   // everything written to standard output
  std::string err;   // standard error
  int status = -1;   // exit status, or 128 + signal number
  bool timed_out = false;
};

RunResult run_redirected(const RunOptions& options);

}  // namespace plixen::test
