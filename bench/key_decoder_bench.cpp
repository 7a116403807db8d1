// What reading keys costs per MiB of terminal input. The decoder alone, fed
// random bytes, a bracketed paste, and a mix of key sequences, mouse reports
// and terminal replies; and the real program at its page prompt, taking a
// pasted megabyte with and without the paste marks. A paste must never cost
// seconds: the goal is under 50 ms of CPU per MiB, whatever the bytes.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "support/board.h"
#include "support/pty_screen.h"

namespace {

using namespace plixen;
using namespace plixen::test;
using Clock = std::chrono::steady_clock;

constexpr double goal_ms_per_mib = 50;
constexpr std::size_t mib = std::size_t{1} << 20;
constexpr std::size_t read_size = 256;  // what the console takes from the terminal per read

std::string random_bytes() {
  std::mt19937 random(20240601);
  std::string bytes(mib, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string pasted_text() {
  const std::string line = "Conference notes, pasted: Enter, q and Esc \x1b are text here.\r";
  std::string bytes = "\x1b[200~";
  while (bytes.size() + line.size() + 6 <= mib) bytes += line;
  bytes.resize(mib - 6, 'x');
  return bytes + "\x1b[201~";
}

std::string mixed_keys() {
  // clang-format off
  const std::vector<std::string> pieces = {
      "\x1b[5~", "\x1b[6~", "\x1b[A", "\x1bOB", "\x1b[1;5C", "\x1bOP", "\x1b[15~", "\x1b[24;3~",
      "\x1b[[A", "\x1bq", "\x1b\x1bOP", "\x1b[Z", "q", "\r", "a", " ", "\x1b[<0;12;7M",
      "\x1b[M Q1", "\x1b[32;81;49M", "\x1b]11;rgb:0000/0000/0000\x07", "\x1bP1$r0m\x1b\\",
      "\x1b[I", "\x1b[200~pasted\r\x1b[201~", "\x1b[2;5~", "\x1bO5P",
  };
  // clang-format on
  std::mt19937 random(7);
  std::string bytes;
  while (bytes.size() < mib) bytes += pieces[random() % pieces.size()];
  return bytes;
}

// Fed as the console feeds it, a read at a time, taking the keys after each.
std::size_t decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::size_t keys = 0;
  const Millis now = 0;
  for (std::size_t at = 0; at < bytes.size(); at += read_size) {
    const std::size_t end = std::min(at + read_size, bytes.size());
    for (std::size_t i = at; i < end; ++i) {
      decoder.feed(static_cast<std::uint8_t>(bytes[i]), now);
    }
    while (decoder.next(now)) ++keys;
  }
  while (decoder.next(now + 10'000)) ++keys;
  return keys;
}

void report(benchmark::State& state, double ms_per_mib) {
  state.counters["ms_per_MiB"] = ms_per_mib;
  state.counters["goal_ms_per_MiB"] = goal_ms_per_mib;
  if (ms_per_mib >= goal_ms_per_mib) {
    state.SkipWithError(
        ("reading keys cost " + std::to_string(ms_per_mib) + " ms per MiB, above the goal")
            .c_str());
  }
}

void decoder_bench(benchmark::State& state, const std::string& bytes) {
  double seconds = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    keys = decode(bytes);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(keys);
  }
  state.counters["keys_per_MiB"] = static_cast<double>(keys) * mib / bytes.size();
  const double mibs = static_cast<double>(bytes.size()) / mib;
  report(state, seconds * 1000 / static_cast<double>(state.iterations()) / mibs);
}

void BM_DecodeRandomBytes(benchmark::State& state) { decoder_bench(state, random_bytes()); }
void BM_DecodePastedText(benchmark::State& state) { decoder_bench(state, pasted_text()); }
void BM_DecodeMixedKeySequences(benchmark::State& state) { decoder_bench(state, mixed_keys()); }

BENCHMARK(BM_DecodeRandomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePastedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMixedKeySequences)->Unit(benchmark::kMillisecond);

// CPU time of the children this process has waited for, in seconds.
double children_cpu_seconds() {
  struct rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One whole run: the first page's prompt, the input, Esc. The CPU it took,
// or a negative value when the program did not behave.
double program_run(const Board& board, const std::string& input) {
  const double before = children_cpu_seconds();
  PtyOptions options;
  options.dir = board.dir();
  PtyScreen screen(options);
  if (!screen.wait_for_text(24, "Top Of List")) return -1;
  screen.send(input);
  screen.settle(200);
  // Still there, on the first page: nothing in the input was a key it acts on.
  if (waitpid(screen.child_pid(), nullptr, WNOHANG) != 0) return -1;
  if (screen.row_text(24).find("Top Of List") != 0) return -1;
  screen.send("\x1b");
  if (screen.wait_exit(60'000) != 0) return -1;
  return children_cpu_seconds() - before;
}

// The same run with nothing typed is taken off, leaving the input's cost.
void program_bench(benchmark::State& state, const std::string& input) {
  Board board;
  board.write_board(numbered_conferences(45));
  double input_seconds = 0;
  for (auto _ : state) {
    const double idle = program_run(board, "");
    const double busy = program_run(board, input);
    if (idle < 0 || busy < 0) {
      state.SkipWithError("the program acted on the input, or did not quit on Esc");
      return;
    }
    input_seconds += std::max(0.0, busy - idle);
  }
  const double mibs = static_cast<double>(input.size()) / mib;
  report(state, input_seconds * 1000 / static_cast<double>(state.iterations()) / mibs);
}

constexpr std::size_t program_input_mibs = 4;

// A bracketed paste: Enters, q and Esc inside, all of it swallowed.
void BM_ProgramTakesABracketedPaste(benchmark::State& state) {
  std::string text = pasted_text();
  std::string input = text.substr(0, text.size() - 6);
  for (std::size_t i = 1; i < program_input_mibs; ++i) input += text.substr(6, text.size() - 12);
  program_bench(state, input + "\x1b[201~");
}

// Pasted into a terminal without paste marks: every byte a key, each one
// dropped by the prompt (no Enter, no q, no Esc among them).
void BM_ProgramTakesAnUnbracketedPaste(benchmark::State& state) {
  const std::string line = "conference notes typed ahead, all of them ignored by the prompt ";
  std::string input;
  while (input.size() < program_input_mibs * mib) input += line;
  program_bench(state, input);
}

BENCHMARK(BM_ProgramTakesABracketedPaste)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ProgramTakesAnUnbracketedPaste)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
