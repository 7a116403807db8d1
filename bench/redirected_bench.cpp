// A redirected listing against its practical limit: plixen with standard
// input a pipe of keys (one Enter per page, Esc at the end prompt) and
// standard output /dev/null, against a C program that makes the same bytes
// with one pread per record (redirected_reference.c). For 1,000, 10,000 and
// 1,000,000 records it prints the time per record, the ratio to the
// reference, the peak memory and the heap allocations, each with its goal,
// and exits with status 1 when a goal is missed. Run it by hand:
//
//   build/bench/redirected_bench
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/run_program.h"

namespace {

using namespace plixen::test;

constexpr int sizes[] = {1'000, 10'000, 1'000'000};
constexpr int block_records = 1'000;  // the board is this block repeated
constexpr int page_rows = 20;
constexpr double ratio_goal = 1.2;      // at the largest size
constexpr long memory_slack_kib = 256;  // peak memory "constant": within this
constexpr int timed_runs = 15;

struct Child {
  double seconds = 0;      // wall clock, fork to reaped
  double cpu_seconds = 0;  // user and system time of the child
  long max_rss_kib = 0;
  int status = -1;
};

// One run of `program` in `dir`: standard input a pipe already holding
// `keys` (closed behind them), standard output the file `out_path`.
Child run_child(const std::string& program, const std::string& dir, const std::string& keys,
                const std::string& out_path, const EnvList& env) {
  ensure_standard_descriptors();
  Child result;
  int in_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    std::perror("pipe");
    return result;
  }
  // The keys go in before the child starts, so no feeder runs beside it.
  if (fcntl(in_pipe[1], F_GETPIPE_SZ) < static_cast<int>(keys.size()) &&
      fcntl(in_pipe[1], F_SETPIPE_SZ, static_cast<int>(keys.size())) < 0) {
    std::perror("F_SETPIPE_SZ");
    close(in_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  if (write(in_pipe[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::perror("write keys");
    close(in_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  close(in_pipe[1]);
  const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    std::perror(out_path.c_str());
    close(in_pipe[0]);
    return result;
  }

  std::vector<std::string> arguments = child_arguments(program, {});
  std::vector<std::string> environment = child_environment(env);
  std::vector<char*> argv = c_string_vector(arguments);
  std::vector<char*> envp = c_string_vector(environment);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(in_pipe[0], STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    reset_child_process();
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out);
  if (pid < 0) {
    std::perror("fork");
    return result;
  }
  int wait_status = 0;
  struct rusage usage {};
  while (wait4(pid, &wait_status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return result;
    }
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.max_rss_kib = usage.ru_maxrss;
  result.status = decode_wait_status(wait_status);
  return result;
}

bool same_file_contents(const std::string& a, const std::string& b) {
  std::ifstream in_a(a, std::ios::binary);
  std::ifstream in_b(b, std::ios::binary);
  std::vector<char> chunk_a(1 << 16);
  std::vector<char> chunk_b(1 << 16);
  for (;;) {
    in_a.read(chunk_a.data(), static_cast<std::streamsize>(chunk_a.size()));
    in_b.read(chunk_b.data(), static_cast<std::streamsize>(chunk_b.size()));
    if (in_a.gcount() != in_b.gcount() ||
        !std::equal(chunk_a.begin(), chunk_a.begin() + in_a.gcount(), chunk_b.begin())) {
      return false;
    }
    if (in_a.gcount() == 0) {
      return true;
    }
  }
}

long long read_count(const std::string& path) {
  std::ifstream in(path);
  long long n = -1;
  in >> n;
  return in ? n : -1;
}

// The fastest of a program's timed runs, and the most memory any took.
struct Timing {
  double seconds = std::numeric_limits<double>::max();
  double cpu_seconds = std::numeric_limits<double>::max();
  long max_rss_kib = 0;
  bool statuses_ok = true;

  void add(const Child& run) {
    seconds = std::min(seconds, run.seconds);
    cpu_seconds = std::min(cpu_seconds, run.cpu_seconds);
    max_rss_kib = std::max(max_rss_kib, run.max_rss_kib);
    statuses_ok = statuses_ok && run.status == 0;
  }
};

struct Size {
  int records = 0;
  Timing plixen;
  Timing reference;
  long long allocations = -1;
  bool identical = false;
};

Size measure(int records, int runs, const std::string& reference_binary,
             const std::string& counter_library) {
  Size size;
  size.records = records;
  Board board;
  board.write_board(numbered_conferences(block_records));
  {
    const std::string block = encode_database(numbered_conferences(block_records));
    std::ofstream database(board.path("database.cfg"), std::ios::binary | std::ios::trunc);
    for (int written = 0; written < records; written += block_records) {
      database.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  // An Enter for every page prompt (one after every full page, the last
  // included), then Esc at the end prompt.
  const std::string keys =
      std::string(static_cast<std::size_t>(records / page_rows), '\r') + "\x1b";

  // The first runs warm the page cache, check the bytes and count the
  // allocations.
  const std::string plixen_out = board.path("plixen.out");
  const std::string reference_out = board.path("reference.out");
  const std::string count_file = board.path("allocations");
  const Child counted =
      run_child("", board.dir(), keys, plixen_out,
                {{"LD_PRELOAD", counter_library}, {"PLIXEN_BENCH_ALLOC_FILE", count_file}});
  const Child reference = run_child(reference_binary, board.dir(), keys, reference_out, {});
  size.plixen.statuses_ok = counted.status == 0;
  size.reference.statuses_ok = reference.status == 0;
  size.identical =
      counted.status == 0 && reference.status == 0 && same_file_contents(plixen_out, reference_out);
  size.allocations = read_count(count_file);
  std::remove(plixen_out.c_str());
  std::remove(reference_out.c_str());

  // Then timed runs, taking turns, the fastest of each kept: the least
  // disturbed by whatever else the machine is doing.
  for (int run = 0; run < runs; ++run) {
    size.plixen.add(run_child("", board.dir(), keys, "/dev/null", {}));
    size.reference.add(run_child(reference_binary, board.dir(), keys, "/dev/null", {}));
  }
  return size;
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

void goal_line(const char* figure, const std::string& value, const std::string& goal, bool met) {
  std::printf("%-24s %-20s goal %-46s %s\n", figure, value.c_str(), goal.c_str(),
              met ? "met" : "MISSED");
}

void print_row(const Size& s) {
  const double n = s.records;
  std::printf("%10d %10.1f %10.1f %7.3f %10.1f %10.1f %7.3f %9ld %9ld %7lld %5s\n", s.records,
              s.plixen.seconds / n * 1e9, s.reference.seconds / n * 1e9,
              s.plixen.seconds / s.reference.seconds, s.plixen.cpu_seconds / n * 1e9,
              s.reference.cpu_seconds / n * 1e9, s.plixen.cpu_seconds / s.reference.cpu_seconds,
              s.plixen.max_rss_kib, s.reference.max_rss_kib, s.allocations,
              s.identical ? "yes" : "NO");
  std::fflush(stdout);
}

}  // namespace

int main() {
  const std::string reference_binary = REFERENCE_BINARY;
  const std::string counter_library = ALLOC_COUNTER_LIBRARY;

  std::printf("Redirected listing: standard input a pipe of one Enter per page and an Esc,\n");
  std::printf("standard output /dev/null. Times are the fastest of %d runs each, taking turns.\n\n",
              timed_runs);
  std::printf("%10s %10s %10s %7s %10s %10s %7s %9s %9s %7s %5s\n", "", "plixen", "reference", "",
              "plixen", "reference", "", "plixen", "reference", "heap", "same");
  std::printf("%10s %10s %10s %7s %10s %10s %7s %9s %9s %7s %5s\n", "records", "ns/record",
              "ns/record", "ratio", "CPU ns", "CPU ns", "ratio", "peak KiB", "peak KiB", "allocs",
              "bytes");
  std::vector<Size> results;
  bool outputs_met = true;
  for (const int records : sizes) {
    results.push_back(measure(records, timed_runs, reference_binary, counter_library));
    const Size& s = results.back();
    print_row(s);
    outputs_met = outputs_met && s.plixen.statuses_ok && s.reference.statuses_ok && s.identical;
  }

  const Size& small = results.front();
  const Size& large = results.back();
  const double ratio = large.plixen.seconds / large.reference.seconds;
  const bool ratio_met = ratio <= ratio_goal;
  long lowest_rss = std::numeric_limits<long>::max();
  long highest_rss = 0;
  for (const Size& s : results) {
    lowest_rss = std::min(lowest_rss, s.plixen.max_rss_kib);
    highest_rss = std::max(highest_rss, s.plixen.max_rss_kib);
  }
  const bool memory_met = highest_rss - lowest_rss <= memory_slack_kib;
  const long long extra_allocations = large.allocations - small.allocations;
  const double per_record =
      static_cast<double>(extra_allocations) / (large.records - small.records);
  const bool allocations_met =
      small.allocations >= 0 && large.allocations >= 0 && extra_allocations == 0;

  const double plixen_ns = large.plixen.seconds / large.records * 1e9;
  const double reference_ns = large.reference.seconds / large.records * 1e9;
  std::printf(
      "\nA short listing is mostly the program's start; the time goals are at %d records.\n\n",
      large.records);
  goal_line("time per record", format("%.1f ns", plixen_ns),
            format("<= %.1f ns, %.2f times the reference's", ratio_goal * reference_ns, ratio_goal),
            ratio_met);
  goal_line("ratio to the reference", format("%.3f", ratio), format("<= %.2f", ratio_goal),
            ratio_met);
  goal_line("peak memory", format("%ld to %ld KiB", lowest_rss, highest_rss),
            format("the same at every size, within %ld KiB", memory_slack_kib), memory_met);
  goal_line("allocations per record", format("%.6f", per_record),
            format("0 (%lld at %d records, %lld at %d)", large.allocations, large.records,
                   small.allocations, small.records),
            allocations_met);
  goal_line("output", outputs_met ? "as the reference's" : "differs",
            "the same bytes, exit status 0, at every size", outputs_met);
  return ratio_met && memory_met && allocations_met && outputs_met ? 0 : 1;
}
