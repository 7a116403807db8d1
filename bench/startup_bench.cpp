// Start-up against less. On an 80x25 pseudo-terminal (TERM=xterm-256color,
// C.UTF-8), the time from fork to the first prompt's last word on the
// terminal: plixen on a board of 45 records, and `less -R` on the same
// listing's lines in their colours, with the same prompt text (-P). Also
// the whole run of `plixen --version` against `less --version`, standard
// output /dev/null. Paired runs that take turns; each ratio is the median
// of the pairs' ratios, with the least and the greatest. Prints each figure
// with its goal and exits 1 when one is missed.
// Run it by hand, on a quiet machine:
//
//   build/bench/startup_bench [pairs [program]]
//
// pairs: at least 5, 31 unless given; program: another plixen binary to
// measure (an earlier build, say) instead of this build's.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "coloured_lines.h"
#include "figures.h"
#include "support/board.h"
#include "support/expected_lines.h"
#include "support/run_program.h"

namespace {

using namespace plixen::test;
using plixen::bench::quit_and_reap;
using plixen::bench::Spread;
using plixen::bench::spread_of;
using plixen::bench::start_on_pty;

constexpr double prompt_goal = 1.0;
constexpr double version_goal = 1.1;
constexpr int least_pairs = 5;
const std::string prompt_text = "Any key to continue ";
// What shows that the prompt is out: its last word, which no other text on
// the first page holds (a writer may step over the prompt's blanks where
// the terminal already shows them).
const std::string prompt_shown = "continue";

using Seconds = std::chrono::duration<double>;

// Runs `arguments` in `dir` on a fresh 80x25 pty until its output holds
// `until` (or, with `until` empty, until it ends), then ends it with `quit`.
// Returns the seconds from fork to that moment, or -1 when it never came.
double time_on_pty(std::vector<std::string> arguments, const std::string& dir,
                   const std::string& until, const std::string& quit) {
  int master = -1;
  Clock::time_point start;
  const pid_t pid =
      start_on_pty(std::move(arguments), dir, "xterm-256color", nullptr, master, start);
  if (pid < 0) {
    return -1;
  }
  std::string got;
  double seconds = -1;
  const Clock::time_point deadline = start + std::chrono::seconds(10);
  for (;;) {
    struct pollfd output{master, POLLIN, 0};
    if (poll(&output, 1, remaining_ms(deadline)) <= 0) {
      break;
    }
    char bytes[16384];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) {
      break;
    }
    got.append(bytes, static_cast<std::size_t>(n));
    if (got.find(until) != std::string::npos) {
      seconds = Seconds(Clock::now() - start).count();
      break;
    }
  }
  quit_and_reap(master, pid, quit);
  return seconds;
}

// The seconds from fork to reaped of `arguments`, output to /dev/null.
double time_run(std::vector<std::string> arguments) {
  ensure_standard_descriptors();
  std::vector<std::string> environment = child_environment({{"TERM", "xterm-256color"}});
  std::vector<char*> argv = c_string_vector(arguments);
  std::vector<char*> envp = c_string_vector(environment);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0) {
      _exit(127);
    }
    reset_child_process();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(null);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

struct Pairing {
  Spread ours_ms;
  Spread theirs_ms;
  Spread ratio;
  bool all_ran = true;
};

// `pairs` rounds of the two, the first of each round turning every round.
template <typename Ours, typename Theirs>
Pairing paired(int pairs, Ours ours, Theirs theirs) {
  Pairing p;
  std::vector<double> a, b, ratios;
  for (int round = 0; round < pairs; ++round) {
    double x = 0, y = 0;
    if (round % 2 == 0) {
      x = ours();
      y = theirs();
    } else {
      y = theirs();
      x = ours();
    }
    if (x <= 0 || y <= 0) {
      p.all_ran = false;
      continue;
    }
    a.push_back(x * 1e3);
    b.push_back(y * 1e3);
    ratios.push_back(x / y);
  }
  p.ours_ms = spread_of(a);
  p.theirs_ms = spread_of(b);
  p.ratio = spread_of(ratios);
  return p;
}

std::string shown(const Spread& s, const char* number) {
  char text[160];
  const std::string pattern = std::string(number) + " (" + number + " to " + number + ")";
  std::snprintf(text, sizeof text, pattern.c_str(), s.median, s.least, s.greatest);
  return text;
}

bool report(const char* figure, const char* ours, const char* theirs, const Pairing& p,
            double goal) {
  const bool met = p.all_ran && p.ratio.median <= goal;
  std::printf("%s\n  %-16s %s ms\n  %-16s %s ms\n  %-16s %s   goal <= %.2f   %s\n", figure, ours,
              shown(p.ours_ms, "%.3f").c_str(), theirs, shown(p.theirs_ms, "%.3f").c_str(), "ratio",
              shown(p.ratio, "%.3f").c_str(), goal,
              !p.all_ran ? "A RUN FAILED"
              : met      ? "met"
                         : "MISSED");
  std::fflush(stdout);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(std::atoi(argv[1]), least_pairs) : 31;
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);
  // The lines less shows: the listing's rows in their colours.
  {
    std::ofstream lines(board.path("lines.txt"), std::ios::binary);
    lines << plixen::bench::coloured_listing(conferences);
  }
  const std::string less = "/usr/bin/less";
  const std::string program = argc > 2 ? argv[2] : "";
  const std::vector<std::string> plixen = child_arguments(program, {});
  const std::vector<std::string> less_lines = {less, "-R", "-P" + prompt_text, "lines.txt"};

  std::printf(
      "Start-up on an 80x25 pty, %d paired rounds taking turns; median (least to "
      "greatest).\n\n",
      pairs);
  // One run of each first, unmeasured: the page cache and the loader's.
  time_on_pty(plixen, board.dir(), prompt_shown, "\x1b");
  time_on_pty(less_lines, board.dir(), prompt_shown, "q");
  const Pairing prompt = paired(
      pairs, [&] { return time_on_pty(plixen, board.dir(), prompt_shown, "\x1b"); },
      [&] { return time_on_pty(less_lines, board.dir(), prompt_shown, "q"); });
  const bool prompt_met =
      report("exec to the first prompt shown", "plixen", "less -R", prompt, prompt_goal);
  const Pairing version = paired(
      pairs, [&] { return time_run(child_arguments(program, {"--version"})); },
      [&] { return time_run({less, "--version"}); });
  const bool version_met =
      report("--version, exec to exit", "plixen", "less", version, version_goal);
  return prompt_met && version_met ? 0 : 1;
}
