// What the benchmarks that run the real program share: the spread of a set
// of figures, and the end of a program run on a pseudo-terminal.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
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

// Sends `quit` to the program on the pty `master`, reads what it writes
// until it ends, so that it never stops on a full pty (killed after five
// seconds), reaps it and closes the pty.
inline void quit_and_reap(int master, pid_t pid, std::string_view quit) {
  if (::write(master, quit.data(), quit.size()) < 0) {
    ::kill(pid, SIGKILL);
  }
  const test::Clock::time_point end_by = test::Clock::now() + std::chrono::seconds(5);
  for (;;) {
    struct pollfd output {
      master, POLLIN, 0
    };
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
