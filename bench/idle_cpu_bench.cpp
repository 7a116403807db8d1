// CPU that plixen burns while it waits at the page prompt. The wait for a
// key must sleep in the kernel: a shared machine should not notice a
// listing left open on some terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "support/board.h"
#include "support/pty_screen.h"

namespace {

using namespace plixen::test;

constexpr int idle_seconds = 5;
constexpr double limit_percent = 1.0;

// User plus system time of every thread of the process, in seconds.
double cpu_seconds(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  auto end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(line.substr(end_of_name + 2));
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  std::string skipped;
  for (int field = 3; field <= 13; ++field) fields >> skipped;
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  if (!fields) return -1;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void BM_IdleAtPagePrompt(benchmark::State& state) {
  Board board;
  board.write_board(numbered_conferences(45));
  double percent = 0;
  for (auto _ : state) {
    PtyOptions options;
    options.dir = board.dir();
    PtyScreen screen(options);
    if (!screen.wait_for_text(24, "Top Of List")) {
      state.SkipWithError("the page prompt never showed on row 24");
      return;
    }
    screen.settle(100);
    const double before = cpu_seconds(screen.child_pid());
    const auto start = std::chrono::steady_clock::now();
    // Keep reading the terminal meanwhile, as a terminal would.
    screen.wait_until([] { return false; }, idle_seconds * 1000);
    const double after = cpu_seconds(screen.child_pid());
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (before < 0 || after < 0) {
      state.SkipWithError("cannot read the program's CPU time from /proc");
      return;
    }
    percent = (after - before) / wall * 100.0;
  }
  state.counters["cpu_percent_of_core"] = percent;
  if (percent >= limit_percent) {
    state.SkipWithError(
        ("idle at the prompt used " + std::to_string(percent) + "% of a core").c_str());
  }
}

BENCHMARK(BM_IdleAtPagePrompt)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
