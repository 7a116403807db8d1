// --json, --csv and --html against their practical limit: plixen writing
// 1,000,000 records to /dev/null, against export_reference.c, a C program
// that makes the same bytes reading the file in 1 MiB blocks; with the peak
// memory at 1,000 and 1,000,000 records and the heap allocations. Then the choice of
// JSON writer: the program's own against nlohmann::json (Debian's
// nlohmann-json3-dev) making the same bytes in process. Prints each figure
// against its goal and exits with status 1 when a goal is missed:
//
//   build/bench/export_bench
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "console/glyph_table.h"
#include "support/board.h"
#include "support/files.h"
#include "support/run_program.h"
#include "ui/listing_lines.h"
#include "ui/record_export.h"

namespace {

using namespace plixen;
using namespace plixen::test;

// Both record counts are whole multiples of block_records, because write_database adds whole
// blocks: 1,000,000 records are 1,000 blocks, while 1,500 would come out as 2,000.
constexpr int large_records = 1'000'000;
constexpr int small_records = 1'000;
constexpr int block_records = 1'000;  // the board is this block repeated
// An odd count gives median() a true middle value: of seven sorted ratios it takes index 3, with
// three on each side.
constexpr int paired_runs = 7;
constexpr double ratio_goal = 1.5;
constexpr long memory_slack_kib = 256;
constexpr double library_goal = 1.10;  // the library is taken when within this

// The defaults describe a run that never happened, so an early return from run_child already reads
// as a failure: status stays -1, which no check for 0 accepts.
struct Child {
  double seconds = 0;
  long max_rss_kib = 0;
  int status = -1;
};

Child run_child(const std::vector<std::string>& command, const std::string& dir,
                const std::string& out_path, const EnvList& env) {
  ensure_standard_descriptors();
  Child result;
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    std::perror(out_path.c_str());
    return result;
  }
  std::vector<std::string> arguments = command;
  std::vector<std::string> environment = child_environment(env);
  std::vector<char*> argv = c_string_vector(arguments);
  std::vector<char*> envp = c_string_vector(environment);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    reset_child_process();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  int wait_status = 0;
  struct rusage usage{};
  while (pid > 0 && ::wait4(pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.max_rss_kib = usage.ru_maxrss;
  result.status = pid > 0 ? decode_wait_status(wait_status) : -1;
  return result;
}

// A block of conferences with accented and box-drawing names, quotes,
// commas and backslashes among them, and markup for the page, so that the
// text paths are all taken.
std::vector<Conference> varied_block() {
  std::vector<Conference> block = numbered_conferences(block_records);
  for (std::size_t i = 0; i < block.size(); i += 3) {
    block[i].long_name = "Caf\x82 \xC9\xCD\xBB \"Net\", C:\\BBS " + std::to_string(i);
  }
  for (std::size_t i = 2; i < block.size(); i += 7) block[i].long_name = "<b>Tom & Jerry's</b>";
  for (std::size_t i = 1; i < block.size(); i += 5) block[i].handle_kind = 7;
  return block;
}

// Encodes the block once and repeats it, replacing the former database.cfg. The stream closes on
// return, so the data is written out before a child is started to read it.
void write_database(const Board& board, int records) {
  const std::string block = encode_database(varied_block());
  std::ofstream database(board.path("database.cfg"), std::ios::binary | std::ios::trunc);
  for (int written = 0; written < records; written += block_records) {
    database.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

long long read_count(const std::string& path) {
  std::ifstream in(path);
  long long n = -1;
  in >> n;
  // A failed extraction can store 0 in n, so the stream's state decides, and a missing or
  // unreadable count comes back as -1 instead of a believable zero.
  return in ? n : -1;
}

// The arguments pass through C varargs, so they must be plain numbers or pointers that match the
// pattern, never a std::string. Text beyond 199 characters is cut.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// Hands `met` back so that the caller can print and accumulate in one expression. The flush makes
// each verdict appear at once even when the output goes to a pipe.
bool goal_line(const char* figure, const std::string& value, const std::string& goal, bool met) {
  std::printf("%-30s %-22s goal %-44s %s\n", figure, value.c_str(), goal.c_str(),
              met ? "met" : "MISSED");
  std::fflush(stdout);
  return met;
}

// Sorts its own copy, leaving the caller's run order alone. `values` must not be empty, and an
// even count would give the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ---------------------------------------------------------------------------
// The JSON writer through the library: the same members and text, the
// library doing the objects, the escapes and the numbers.

std::string pc_text(std::string_view field) {
  // Trailing spaces and zero bytes are padding and go first; zero bytes further in are dropped
  // below, while leading and inner spaces stay. "A\0B  " becomes "AB".
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) --end;
  std::string text;
  for (const char c : field.substr(0, end)) {
    if (c != '\0') text += cp437_glyph(static_cast<std::uint8_t>(c));
  }
  return text;
}

void append_with_library(std::int64_t number, const ConferenceRecord& record, bool first,
                         std::string& out) {
  const char type = static_cast<char>(record.conf_type());
  const std::string_view handle = handle_text_for(record.handle_kind());
  // ordered_json writes members in the order they are assigned, so the assignments below fix the
  // byte order of the output. The plain json type would sort the keys.
  nlohmann::ordered_json object;
  object["record"] = number;
  object["long_name"] = pc_text(record.long_name());
  object["qwk_number"] = record.qwk_number();
  object["type"] = pc_text(std::string_view(&type, 1));
  object["file_name"] = pc_text(record.file_name());
  // A default-constructed value is JSON null, which stands for a kind without text; an empty
  // string_view would be written as "" instead.
  object["handle"] = handle.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(handle);
  object["handle_kind"] = record.handle_kind();
  object["req_val"] = record.net_flag() != 0;
  object["net_flag"] = record.net_flag();
  // The separator goes before every record but the first, so no comma trails the last one.
  if (!first) out += ",\n";
  out += object.dump();
}

// The best of five rounds of 1,000,000 records through `append`, which
// adds a record to the string; the first block's text is kept for comparing.
template <typename Append>
double writer_ns_per_record(const std::vector<ConferenceRecord>& block, Append append,
                            std::string& first_block) {
  std::string out;
  out.reserve(1 << 17);
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    out.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < large_records; ++n) {
      append(n + 1, block[static_cast<std::size_t>(n % block_records)], n == 0, out);
      if (round == 0 && n == block_records - 1) first_block = out;
      // clear() keeps the capacity, so emptying at 64 KiB within the 128 KiB reserved lets later
      // records reuse the same memory instead of growing the string.
      if (out.size() >= (1 << 16)) out.clear();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The quickest round is the one least disturbed by other work. A round of 0.2 s gives 0.2 /
    // 1,000,000 * 1e9 = 200 ns per record.
    best = std::min(best, seconds / large_records * 1e9);
  }
  return best;
}

}  // namespace

int main() {
  bool all_met = true;
  // Run by hand from the top of the checkout, as the other benchmarks are;
  // the reference runs in the board's folder, so the path is made whole.
  ::setenv("PLIXEN_SOURCE_DIR", std::filesystem::current_path().c_str(), 0);
  Board board;
  board.write_board({});
  const std::string table = source_path("tests/fuzz/cp437.tsv");

  std::printf("1,000,000 records to /dev/null, plixen against the 1 MiB-block C reference;\n");
  std::printf("%d paired runs taking turns, the median ratio with its min and max.\n\n",
              paired_runs);
  write_database(board, large_records);
  for (const std::string kind : {"json", "csv", "html"}) {
    const std::vector<std::string> plixen = {PLIXEN_BINARY, "--" + kind};
    const std::vector<std::string> reference = {REFERENCE_BINARY, kind, table};
    // The first runs warm the page cache and check the bytes.
    const std::string plixen_out = board.path("plixen.out");
    const std::string reference_out = board.path("reference.out");
    const Child a = run_child(plixen, board.dir(), plixen_out, {});
    const Child b = run_child(reference, board.dir(), reference_out, {});
    const bool same =
        a.status == 0 && b.status == 0 && read_file(plixen_out) == read_file(reference_out);
    std::remove(plixen_out.c_str());
    std::remove(reference_out.c_str());

    std::vector<double> ratios, plixen_ns, reference_ns;
    bool statuses = true;
    for (int run = 0; run < paired_runs; ++run) {
      const Child p = run_child(plixen, board.dir(), "/dev/null", {});
      const Child r = run_child(reference, board.dir(), "/dev/null", {});
      statuses = statuses && p.status == 0 && r.status == 0;
      ratios.push_back(p.seconds / r.seconds);
      plixen_ns.push_back(p.seconds / large_records * 1e9);
      reference_ns.push_back(r.seconds / large_records * 1e9);
    }
    const double ratio = median(ratios);
    std::printf("--%s: plixen %.1f ns/record, reference %.1f ns/record\n", kind.c_str(),
                median(plixen_ns), median(reference_ns));
    all_met &= goal_line(
        ("ratio, --" + kind).c_str(),
        format("%.3f (%.3f to %.3f)", ratio, *std::min_element(ratios.begin(), ratios.end()),
               *std::max_element(ratios.begin(), ratios.end())),
        format("<= %.2f", ratio_goal), ratio <= ratio_goal);
    all_met &= goal_line(("output, --" + kind).c_str(), same ? "as the reference's" : "differs",
                         "the same bytes, status 0", same && statuses);
  }

  // Memory and allocations: the same at 1,000 records as at 1,000,000.
  const std::string count_file = board.path("allocations");
  const EnvList counted = {{"LD_PRELOAD", ALLOC_COUNTER_LIBRARY},
                           {"PLIXEN_BENCH_ALLOC_FILE", count_file}};
  const std::vector<std::string> measured = {"json", "html"};
  std::vector<Child> large, small;
  std::vector<long long> large_allocations, small_allocations;
  for (const std::string& kind : measured) {
    large.push_back(run_child({PLIXEN_BINARY, "--" + kind}, board.dir(), "/dev/null", counted));
    large_allocations.push_back(read_count(count_file));
  }
  write_database(board, small_records);
  for (const std::string& kind : measured) {
    small.push_back(run_child({PLIXEN_BINARY, "--" + kind}, board.dir(), "/dev/null", counted));
    small_allocations.push_back(read_count(count_file));
  }
  std::printf("\n");
  for (std::size_t i = 0; i < measured.size(); ++i) {
    all_met &=
        goal_line(("peak memory, --" + measured[i]).c_str(),
                  format("%ld and %ld KiB", small[i].max_rss_kib, large[i].max_rss_kib),
                  format("the same at 1,000 and 1,000,000, within %ld KiB", memory_slack_kib),
                  large[i].max_rss_kib - small[i].max_rss_kib <= memory_slack_kib);
    all_met &= goal_line(("heap allocations, --" + measured[i]).c_str(),
                         format("%lld and %lld", small_allocations[i], large_allocations[i]),
                         "the same at 1,000 and 1,000,000",
                         small_allocations[i] >= 0 && small_allocations[i] == large_allocations[i]);
  }

  // The JSON writer: the program's own against the library, in process.
  std::vector<ConferenceRecord> block;
  for (const Conference& c : varied_block()) block.push_back(conference_record(c));
  std::string own_first, library_first;
  const double own = writer_ns_per_record(
      block,
      [](std::int64_t n, const ConferenceRecord& r, bool first, std::string& out) {
        // Written in place, as the program does, into room the string keeps.
        const std::size_t used = out.size();
        out.resize(used + export_record_max_bytes);
        char* const end = write_export_record(ExportFormat::json, n, r, first, out.data() + used);
        out.resize(static_cast<std::size_t>(end - out.data()));
      },
      own_first);
  const double library = writer_ns_per_record(block, append_with_library, library_first);
  std::printf(
      "\nJSON writer, 1,000,000 records in process, best of 5: own %.1f ns/record, "
      "nlohmann::json %.1f ns/record\n",
      own, library);
  all_met &= goal_line("same bytes from both writers", own_first == library_first ? "yes" : "NO",
                       "yes", own_first == library_first);
  const double cost = library / own;
  std::printf("%-30s %-22s take the library when <= %.2f: %s\n", "library / own writer",
              format("%.2f", cost).c_str(), library_goal,
              cost <= library_goal ? "the library" : "the own writer");
  return all_met ? 0 : 1;
}
