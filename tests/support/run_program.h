// Runs the real plixen binary with redirected standard input and output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace plixen::test {

using EnvList = std::vector<std::pair<std::string, std::string>>;

struct RunOptions {
  std::string dir = ".";                // working directory
  std::vector<std::string> args;        // after the program name
  std::string input;                    // fed to standard input, then EOF
  EnvList env;                          // added/overridden
  std::string stdout_path;              // when set, stdout goes to this file (e.g. /dev/full)
  int timeout_ms = 20000;               // the child is killed after this
  std::string program;                  // empty: the plixen binary under test
  std::vector<int> closed_descriptors;  // of 0, 1, 2: the child starts without them
  std::size_t out_tail_limit = 0;       // not 0: keep only the last this many bytes of out
};

struct RunResult {
  std::string out;  // everything written to standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or 128 + signal number
  bool timed_out = false;
};

RunResult run_redirected(const RunOptions& options);

// The binary under test in `dir` with `args`, `input` on standard input
// and `env` added: the plain run most tests make.
RunResult run_in(const std::string& dir, std::vector<std::string> args,
                 const std::string& input = "", EnvList env = {});

// The environment a child under test gets: ours, minus the variables that
// change the program's behaviour (NO_COLOR, ESCDELAY, PLIXEN_PRINTER, the
// locale: LC_ALL, LC_CTYPE, LANG, LOCPATH) and the terminal size hints
// (LINES, COLUMNS), then `additions` on top.
std::vector<std::string> child_environment(const EnvList& additions);

// The arguments as one line, for a failure's trace.
std::string joined(const std::vector<std::string>& args);

// The argument vector: `program` (or the binary under test) and `args`.
std::vector<std::string> child_arguments(const std::string& program,
                                         const std::vector<std::string>& args);

// Pointers into `strings` with a terminating null, for execve.
std::vector<char*> c_string_vector(std::vector<std::string>& strings);

// In a freshly forked child: signal dispositions and mask back to defaults,
// every descriptor above 2 closed. Async-signal-safe.
void reset_child_process();

// Starts the binary under test in `dir`, with no arguments and the child
// environment, with `input` and `output` as its standard input and output
// (standard error stays ours). The caller waits for it. -1 if the fork fails.
pid_t start_with(const std::string& dir, int input, int output);

// Opens /dev/null on any of descriptors 0 to 2 that the test program was
// started without, so that no pipe or pty of ours lands there and is then
// overwritten while the child's standard streams are set up.
void ensure_standard_descriptors();

// How a run ends when the reader of its standard output goes away, by what
// its starter does with SIGPIPE: left alone, the run dies of it without a
// word (141); ignored, the run hears of the failure, with status 2.
struct ReaderGoneStarter {
  std::string setup;   // shell text run before the command
  std::string status;  // as the shell reports it
  std::string error;   // what the run writes to standard error
};
inline const ReaderGoneStarter reader_gone_starters[] = {
    {"", "141", ""},
    {"trap '' PIPE; ", "2", "plixen: cannot write to standard output: Broken pipe\n"},
};

// Exit status as the shell reports it: the code, or 128 + signal.
int decode_wait_status(int wait_status);

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, never below 0 (a poll timeout).
int remaining_ms(Clock::time_point deadline);
void set_nonblocking(int fd);
// Closes fd if open and marks it closed.
void close_fd(int& fd);

}  // namespace plixen::test
