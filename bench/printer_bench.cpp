// Printing a listing one write request per byte, as the printer channel
// must, against the same bytes in a single write: both grow linearly with
// the rows, and the difference is the constant cost of one system call per
// byte.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/conference_record.h"
#include "printer/printer_channel.h"
#include "ui/colour_scheme.h"
#include "ui/listing_lines.h"
#include "ui/printer_pages.h"

namespace {

using namespace plixen;

ConferenceRecord make_record(int n) {
  ConferenceRecord record;
  const std::string name = "Conference " + std::to_string(n);
  const std::string file = "CONF" + std::to_string(n % 10000);
  for (int i = 0; i < 32; ++i) {
    record.bytes[40 + i] =
        static_cast<std::uint8_t>(i < static_cast<int>(name.size()) ? name[i] : ' ');
  }
  for (int i = 0; i < 8; ++i) {
    record.bytes[i] = static_cast<std::uint8_t>(i < static_cast<int>(file.size()) ? file[i] : ' ');
  }
  record.bytes[74] = static_cast<std::uint8_t>("PQE"[n % 3]);
  record.bytes[89] = static_cast<std::uint8_t>(n % 3);
  record.bytes[93] = static_cast<std::uint8_t>(n & 0xff);
  record.bytes[94] = static_cast<std::uint8_t>((n >> 8) & 0x7f);
  record.bytes[97] = static_cast<std::uint8_t>(n % 2);
  return record;
}

// The listing as the main flow prints it: pages of 50 rows under the header.
void print_listing(PrinterChannel& channel, const std::vector<ConferenceRecord>& records) {
  PrinterPages pages(channel);
  HandleText handle;
  pages.start();
  std::int64_t record_no = 1;
  for (const ConferenceRecord& record : records) {
    write_row(record, colour_mode_scheme, handle, pages.lines());
    record_no = pages.row_written(record_no).first_record;
  }
}

std::vector<ConferenceRecord> make_records(int rows) {
  std::vector<ConferenceRecord> records;
  records.reserve(static_cast<std::size_t>(rows));
  for (int n = 1; n <= rows; ++n) records.push_back(make_record(n));
  return records;
}

// Keeps what the channel writes, to get the very bytes the device sees.
class CapturingDevice final : public PrinterDevice {
 public:
  std::string bytes;
  int stat(const char*, struct stat* info) override {
    *info = {};
    info->st_mode = S_IFCHR | 0666;
    return 0;
  }
  int open(const char*, int) override { return 3; }
  int fstat(int, struct stat* info) override { return stat(nullptr, info); }
  bool isatty(int) override { return false; }
  int tcgetattr(int, termios*) override { return 0; }
  int tcsetattr(int, int, const termios*) override { return 0; }
  int ioctl_get(int, unsigned long, int*) override { return 0; }
  int ioctl_set(int, unsigned long, int) override { return 0; }
  ssize_t write(int, const void* data, std::size_t count) override {
    bytes.append(static_cast<const char*>(data), count);
    return static_cast<ssize_t>(count);
  }
  int poll(pollfd*, nfds_t, int) override { return 1; }
  void sleep_for(std::chrono::milliseconds) override {}
  int close(int) override { return 0; }
  Clock::time_point now() override { return {}; }
};

void BM_PrintOneWritePerByte(benchmark::State& state) {
  const std::vector<ConferenceRecord> records = make_records(static_cast<int>(state.range(0)));
  ::setenv("PLIXEN_PRINTER", "/dev/null", 1);
  for (auto _ : state) {
    PrinterChannel channel;
    print_listing(channel, records);
    static_cast<void>(channel.close());  // /dev/null takes everything
  }
  CapturingDevice capture;
  {
    PrinterChannel channel(capture);
    print_listing(channel, records);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture.bytes.size()));
  state.SetComplexityN(state.range(0));
}

// The same work, the channel's line rules included, but gathered in memory
// and handed to the device in one request.
void BM_PrintOneBuffer(benchmark::State& state) {
  const std::vector<ConferenceRecord> records = make_records(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    CapturingDevice capture;
    {
      PrinterChannel channel(capture);
      print_listing(channel, records);
    }
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const ssize_t size = static_cast<ssize_t>(capture.bytes.size());
    if (fd < 0 || ::write(fd, capture.bytes.data(), capture.bytes.size()) != size) {
      state.SkipWithError("cannot write /dev/null");
    }
    ::close(fd);
    bytes = capture.bytes.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_PrintOneWritePerByte)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintOneBuffer)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
