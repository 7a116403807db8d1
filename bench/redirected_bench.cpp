// A redirected listing against its practical limit: plixen with standard
// input a pipe of keys (one Enter per page, Esc at the end prompt), and
// once more with the keys in a regular file, against
// C programs that make the same bytes (redirected_reference.c), reading the
// database a pread per record, per page of twenty or per 1 MiB block. At
// 1,000,000 records each output kind (/dev/null, a regular file, a pipe
// drained by a reader of its own) is timed in paired runs that take turns;
// every ratio printed is the median of the pairs' ratios, with their least
// and greatest. For 1,000, 10,000 and 1,000,000 records it checks the bytes
// against the references', and prints the peak memory and the heap
// allocations. Each figure is printed with its goal; the program exits
// with status 1 when a goal is missed. Run it by hand, on a quiet machine:
//
//   build/bench/redirected_bench [pairs]     (pairs: at least 5, 9 unless given)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "figures.h"
#include "support/board.h"
#include "support/run_program.h"

namespace {

using namespace plixen::test;
using plixen::bench::Spread;
using plixen::bench::spread_of;

constexpr int sizes[] = {1'000, 10'000, 1'000'000};
constexpr int timed_records = 1'000'000;
constexpr int block_records = 1'000;  // the board is this block repeated
constexpr int page_rows = 20;
constexpr double block_ratio_goal = 1.5;   // to /dev/null, against the 1 MiB-block reference
constexpr double output_ratio_goal = 1.1;  // to a file and a pipe, against the per-record one
constexpr long memory_slack_kib = 256;     // peak memory "constant": within this
constexpr int least_pairs = 5;

struct Child {
  double seconds = 0;      // wall clock, fork to reaped
  double cpu_seconds = 0;  // user and system time of the child
  long max_rss_kib = 0;
  int status = -1;
};

// Where a run's standard output goes.
enum class Output { null, file, pipe };
const char* output_name(Output output) {
  return output == Output::null ? "/dev/null" : output == Output::file ? "a file" : "a pipe";
}

// A process that reads `fd` to its end and drops what it reads; it holds
// no copy of the pipe's write end, `other`.
pid_t start_drain(int fd, int other) {
  const pid_t pid = fork();
  if (pid == 0) {
    close(other);
    static char chunk[1 << 16];
    while (read(fd, chunk, sizeof chunk) > 0 || errno == EINTR) {
    }
    _exit(0);
  }
  return pid;
}

// Where the keys come from.
enum class Keys { pipe, file };

// One run of `argv` in `dir`: standard input a pipe already holding `keys`
// (closed behind them), or with Keys::file the file `keys` names; standard
// output `out_path` (a file made anew), or a pipe to a drain when
// `out_path` is empty.
Child run_child(std::vector<std::string> arguments, const std::string& dir, const std::string& keys,
                const std::string& out_path, const EnvList& env, Keys from = Keys::pipe) {
  ensure_standard_descriptors();
  Child result;
  int in_pipe[2];
  if (from == Keys::file) {
    in_pipe[0] = open(keys.c_str(), O_RDONLY | O_CLOEXEC);
    in_pipe[1] = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in_pipe[0] < 0 || in_pipe[1] < 0) {
      std::perror(keys.c_str());
      return result;
    }
  } else if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    std::perror("pipe");
    return result;
  }
  // The keys go in before the child starts, so no feeder runs beside it.
  if (from == Keys::pipe && fcntl(in_pipe[1], F_GETPIPE_SZ) < static_cast<int>(keys.size()) &&
      fcntl(in_pipe[1], F_SETPIPE_SZ, static_cast<int>(keys.size())) < 0) {
    std::perror("F_SETPIPE_SZ");
    close(in_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  if (from == Keys::pipe &&
      write(in_pipe[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    std::perror("write keys");
    close(in_pipe[0]);
    close(in_pipe[1]);
    return result;
  }
  close(in_pipe[1]);
  int out = -1;
  pid_t drain = -1;
  if (out_path.empty()) {
    int out_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
      std::perror("pipe");
      close(in_pipe[0]);
      return result;
    }
    drain = start_drain(out_pipe[0], out_pipe[1]);
    close(out_pipe[0]);
    out = out_pipe[1];
  } else {
    out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  if (out < 0) {
    std::perror(out_path.c_str());
    close(in_pipe[0]);
    return result;
  }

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
  struct rusage usage{};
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
  if (drain > 0) {
    waitpid(drain, nullptr, 0);
  }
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

std::string shown(const Spread& s, const char* unit_format) {
  char text[160];
  std::string pattern = std::string(unit_format) + " (" + unit_format + " to " + unit_format + ")";
  std::snprintf(text, sizeof text, pattern.c_str(), s.median, s.least, s.greatest);
  return text;
}

// A board of `records` records, made of one block of numbered conferences
// repeated, and the keys that list it to its end.
struct Listing {
  Board board;
  std::string keys;
  std::string keys_file;  // the same keys in a file

  explicit Listing(int records) {
    board.write_board(numbered_conferences(block_records));
    const std::string block = encode_database(numbered_conferences(block_records));
    std::ofstream database(board.path("database.cfg"), std::ios::binary | std::ios::trunc);
    for (int written = 0; written < records; written += block_records) {
      database.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // An Enter for every page prompt (one after every full page, the last
    // included), then Esc at the end prompt.
    keys = std::string(static_cast<std::size_t>(records / page_rows), '\r') + "\x1b";
    keys_file = board.write_file("keys", keys);
  }
};

struct Programs {
  std::vector<std::string> plixen = child_arguments("", {});
  std::vector<std::string> per_record = {REFERENCE_BINARY, "record"};
  std::vector<std::string> block = {REFERENCE_BINARY, "block"};
  std::vector<std::string> per_page = {REFERENCE_BINARY, "page"};
  std::string counter_library = ALLOC_COUNTER_LIBRARY;
};

// Bytes, peak memory and heap allocations at one size.
struct Checked {
  int records = 0;
  long max_rss_kib = 0;
  long long allocations = -1;
  bool identical = false;
};

Checked check(int records, const Programs& programs) {
  Checked c;
  c.records = records;
  Listing listing(records);
  const std::string dir = listing.board.dir();
  const std::string plixen_out = listing.board.path("plixen.out");
  const std::string count_file = listing.board.path("allocations");
  const Child counted = run_child(
      programs.plixen, dir, listing.keys, plixen_out,
      {{"LD_PRELOAD", programs.counter_library}, {"PLIXEN_BENCH_ALLOC_FILE", count_file}});
  const Child plain = run_child(programs.plixen, dir, listing.keys, "/dev/null", {});
  c.allocations = read_count(count_file);
  c.max_rss_kib = plain.max_rss_kib;
  c.identical = counted.status == 0 && plain.status == 0;
  for (const auto* reference : {&programs.per_record, &programs.block, &programs.per_page}) {
    const std::string reference_out = listing.board.path("reference.out");
    const Child run = run_child(*reference, dir, listing.keys, reference_out, {});
    c.identical = c.identical && run.status == 0 && same_file_contents(plixen_out, reference_out);
    std::remove(reference_out.c_str());
  }
  std::remove(plixen_out.c_str());
  return c;
}

// Paired runs to one kind of output: in each round plixen and the two
// references run one after the other, in an order that turns each round.
struct Timed {
  Output output = Output::null;
  Keys keys = Keys::pipe;
  Spread plixen_ns;      // per record
  Spread block_ns;       // per record
  Spread record_ns;      // per record
  Spread page_ns;        // per record, the reference reading a page at a time
  Spread page_to_block;  // that reference / the block reference, per round
  Spread to_block;       // plixen / the block reference, per pair
  Spread to_record;      // plixen / the per-record reference, per pair
  Spread plixen_cpu_ns;  // per record, user and system
  bool statuses_ok = true;
};

Timed time_output(Output output, Keys keys, int pairs, const Listing& listing,
                  const Programs& programs) {
  Timed t;
  t.output = output;
  t.keys = keys;
  const std::string& key_source = keys == Keys::file ? listing.keys_file : listing.keys;
  const std::string dir = listing.board.dir();
  const std::string out_path = output == Output::null   ? "/dev/null"
                               : output == Output::file ? listing.board.path("timed.out")
                                                        : "";
  const std::vector<std::string>* order[] = {&programs.plixen, &programs.block,
                                             &programs.per_record, &programs.per_page};
  constexpr int programs_timed = 4;
  std::vector<double> plixen, block, record, page, to_block, to_record, page_to_block, cpu;
  for (int round = 0; round < pairs; ++round) {
    double seconds[programs_timed] = {0, 0, 0, 0};
    for (int i = 0; i < programs_timed; ++i) {
      const int which = (round + i) % programs_timed;
      const Child run = run_child(*order[which], dir, key_source, out_path, {}, keys);
      t.statuses_ok = t.statuses_ok && run.status == 0;
      seconds[which] = run.seconds;
      if (which == 0) {
        cpu.push_back(run.cpu_seconds / timed_records * 1e9);
      }
    }
    plixen.push_back(seconds[0] / timed_records * 1e9);
    block.push_back(seconds[1] / timed_records * 1e9);
    record.push_back(seconds[2] / timed_records * 1e9);
    page.push_back(seconds[3] / timed_records * 1e9);
    page_to_block.push_back(seconds[3] / seconds[1]);
    to_block.push_back(seconds[0] / seconds[1]);
    to_record.push_back(seconds[0] / seconds[2]);
  }
  if (!out_path.empty() && output == Output::file) {
    std::remove(out_path.c_str());
  }
  t.plixen_ns = spread_of(plixen);
  t.block_ns = spread_of(block);
  t.record_ns = spread_of(record);
  t.page_ns = spread_of(page);
  t.page_to_block = spread_of(page_to_block);
  t.to_block = spread_of(to_block);
  t.to_record = spread_of(to_record);
  t.plixen_cpu_ns = spread_of(cpu);
  return t;
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

void goal_line(const std::string& figure, const std::string& value, const std::string& goal,
               bool met) {
  std::printf("%-34s %-28s goal %-34s %s\n", figure.c_str(), value.c_str(), goal.c_str(),
              met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(std::atoi(argv[1]), least_pairs) : 9;
  const Programs programs;

  std::printf(
      "Redirected listing: standard input a pipe of one Enter per page and an Esc\n"
      "(* the same keys in a regular file).\n\n");
  std::printf("%10s %9s %9s %8s %5s\n", "records", "peak KiB", "heap", "allocs", "same");
  std::vector<Checked> checked;
  bool outputs_met = true;
  for (const int records : sizes) {
    checked.push_back(check(records, programs));
    const Checked& c = checked.back();
    std::printf("%10d %9ld %9lld %8s %5s\n", c.records, c.max_rss_kib, c.allocations, "",
                c.identical ? "yes" : "NO");
    std::fflush(stdout);
    outputs_met = outputs_met && c.identical;
  }

  std::printf("\n%d records, %d rounds of paired runs taking turns; median (least to greatest).\n",
              timed_records, pairs);
  std::printf("%-10s %-26s %-26s %-26s %-26s %-22s %-22s %-22s\n", "output", "plixen ns/record",
              "1 MiB blocks ns/record", "pread/page ns/record", "pread/record ns/record",
              "plixen / blocks", "pread/page / blocks", "plixen / pread/record");
  const Listing listing(timed_records);
  std::vector<Timed> timed;
  for (int row = 0; row < 6; ++row) {
    const Output output = std::array{Output::null, Output::file, Output::pipe}[row % 3];
    const Keys keys = row < 3 ? Keys::pipe : Keys::file;
    timed.push_back(time_output(output, keys, pairs, listing, programs));
    const Timed& t = timed.back();
    const std::string name = std::string(output_name(output)) + (keys == Keys::file ? "*" : "");
    std::printf("%-10s %-26s %-26s %-26s %-26s %-22s %-22s %-22s\n", name.c_str(),
                shown(t.plixen_ns, "%.1f").c_str(), shown(t.block_ns, "%.1f").c_str(),
                shown(t.page_ns, "%.1f").c_str(), shown(t.record_ns, "%.1f").c_str(),
                shown(t.to_block, "%.3f").c_str(), shown(t.page_to_block, "%.3f").c_str(),
                shown(t.to_record, "%.3f").c_str());
    std::fflush(stdout);
    outputs_met = outputs_met && t.statuses_ok;
  }

  const Checked& small = checked.front();
  const Checked& large = checked.back();
  long lowest_rss = std::numeric_limits<long>::max();
  long highest_rss = 0;
  for (const Checked& c : checked) {
    lowest_rss = std::min(lowest_rss, c.max_rss_kib);
    highest_rss = std::max(highest_rss, c.max_rss_kib);
  }
  const bool memory_met = highest_rss - lowest_rss <= memory_slack_kib;
  const long long extra_allocations = large.allocations - small.allocations;
  const double per_record =
      static_cast<double>(extra_allocations) / (large.records - small.records);
  const bool allocations_met =
      small.allocations >= 0 && large.allocations >= 0 && extra_allocations == 0;

  std::printf("\n");
  const bool block_met = timed[0].to_block.median <= block_ratio_goal;
  goal_line("to /dev/null, / 1 MiB blocks", shown(timed[0].to_block, "%.3f"),
            format("<= %.2f", block_ratio_goal), block_met);
  const bool block_from_file_met = timed[3].to_block.median <= block_ratio_goal;
  goal_line("the same, keys from a file", shown(timed[3].to_block, "%.3f"),
            format("<= %.2f", block_ratio_goal), block_from_file_met);
  bool outputs_ratio_met = true;
  for (const Timed& t : {timed[1], timed[2]}) {
    const bool met = t.to_record.median <= output_ratio_goal;
    outputs_ratio_met = outputs_ratio_met && met;
    goal_line(format("to %s, / pread per record", output_name(t.output)),
              shown(t.to_record, "%.3f"), format("<= %.2f, same output", output_ratio_goal), met);
  }
  // The same goal against the 1 MiB-block program, for the record: with
  // keys from a pipe its one read per page (plixen's page reads) costs
  // more than the goal leaves; with keys from a file plixen reads no more
  // than it.
  for (const Timed& t : {timed[4], timed[5]}) {
    goal_line(format("to %s*, / 1 MiB blocks", output_name(t.output)), shown(t.to_block, "%.3f"),
              format("<= %.2f (for the record)", output_ratio_goal),
              t.to_block.median <= output_ratio_goal);
  }
  goal_line("peak memory", format("%ld to %ld KiB", lowest_rss, highest_rss),
            format("the same at every size, within %ld KiB", memory_slack_kib), memory_met);
  goal_line("allocations per record", format("%.6f", per_record),
            format("0 (%lld at %d, %lld at %d)", large.allocations, large.records,
                   small.allocations, small.records),
            allocations_met);
  goal_line("output", outputs_met ? "as the references'" : "differs",
            "same bytes, status 0, every size", outputs_met);
  return block_met && block_from_file_met && outputs_ratio_met && memory_met && allocations_met &&
                 outputs_met
             ? 0
             : 1;
}
