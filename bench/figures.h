// What the benchmarks that run the real program share: the spread of a set
// of figures, and the start and the end of a program run on a
// pseudo-terminal.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

namespace plixen::bench {

// The median, least and greatest of a set of figures.
struct Spread {
  double median = 0;
  double least = 0;
  double greatest = 0;
};

inline Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  Spread s;
  if (values.empty()) {
    return s;
  }
  const std::size_t n = values.size();
  s.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.least = values.front();
  s.greatest = values.back();
  return s;
}

// The environment of a program under measurement on a pty: `term`, a UTF-8
// locale, and less kept from reading or writing files of the user's.
inline std::vector<std::string> pty_environment(const std::string& term) {
  return test::child_environment({{"TERM", term},
                                  {"LANG", "C.UTF-8"},
                                  {"LESSHISTFILE", "-"},
                                  {"LESS", ""},
                                  {"LESSOPEN", ""},
                                  {"LESSCLOSE", ""}});
}

// Starts `arguments` in `dir` on a new 80x25 pty, in pty_environment(term),
// with the terminal modes `modes` (the system's when null). `started` is
// taken just before the fork. Returns the child and sets `master`, or -1
// with the reason printed.
inline pid_t start_on_pty(std::vector<std::string> arguments, const std::string& dir,
                          const std::string& term, const struct termios* modes, int& master,
                          test::Clock::time_point& started) {
  test::ensure_standard_descriptors();
  std::vector<std::string> environment = pty_environment(term);
  std::vector<char*> argv = test::c_string_vector(arguments);
  std::vector<char*> envp = test::c_string_vector(environment);
  struct winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  started = test::Clock::now();
  const pid_t pid = ::forkpty(&master, nullptr, modes, &size);
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    test::reset_child_process();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid < 0) {
    std::perror("forkpty");
  }
  return pid;
}

// Sends `quit` to the program on the pty `master`, reads what it writes
// until it ends, so that it never stops on a full pty (killed after five
// seconds), reaps it and closes the pty.
inline void quit_and_reap(int master, pid_t pid, std::string_view quit) {
  if (::write(master, quit.data(), quit.size()) < 0) {
    ::kill(pid, SIGKILL);
  }
  const test::Clock::time_point end_by = test::Clock::now() + std::chrono::seconds(5);
  for (;;) {
    struct pollfd output{master, POLLIN, 0};
    if (::poll(&output, 1, test::remaining_ms(end_by)) <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    char bytes[16384];
    if (::read(master, bytes, sizeof bytes) <= 0) {
      break;
    }
  }
  ::waitpid(pid, nullptr, 0);
  ::close(master);
}

}  // namespace plixen::bench
