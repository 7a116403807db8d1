// The shared write-all loop on pipes: everything arrives, in order, however
// the kernel splits, refuses or interrupts the writes; a reader that has
// gone and a reader that takes nothing end it with their errno.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "posix/write_all.h"

namespace plixen {
namespace {

using Clock = std::chrono::steady_clock;

// Many times a pipe's capacity, so the writer meets a full pipe again and again.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  return bytes;
}

// A pipe; its ends are closed at the end of the test.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    close_reader();
    if (ends[1] >= 0) ::close(ends[1]);
  }
  void close_reader() {
    if (ends[0] >= 0) ::close(ends[0]);
    ends[0] = -1;
  }
  int reader() const { return ends[0]; }
  int writer() const { return ends[1]; }
  int ends[2] = {-1, -1};
};

void on_alarm(int) {}

// SIGALRM every millisecond to this thread's process, with a handler that
// does not restart the calls it interrupts; the reading thread blocks it,
// so the interruptions land in the writer.
class Interruptions {
 public:
  Interruptions() {
    struct sigaction action{};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previous_);
    const itimerval every_ms{{0, 1000}, {0, 1000}};
    ::setitimer(ITIMER_REAL, &every_ms, nullptr);
  }
  ~Interruptions() {
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_{};
};

// Reads the pipe to its end in small, slow pieces, with SIGALRM blocked.
std::string drain_slowly(int fd) {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  std::string got;
  char buffer[1000];
  for (int reads = 0;; ++reads) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
    if (reads % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct Mode {
  const char* name;
  bool non_blocking;
  bool interrupted;
};

TEST(WriteAllTest, EveryByteArrivesInOrderThroughFullPipesAndInterruptions) {
  const Mode modes[] = {
      {"blocking", false, false},
      {"blocking, interrupted", false, true},
      {"non-blocking", true, false},
      {"non-blocking, interrupted", true, true},
  };
  const std::string bytes = pattern(1 << 20);
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    Pipe pipe;
    if (mode.non_blocking) {
      ASSERT_EQ(::fcntl(pipe.writer(), F_SETFL, ::fcntl(pipe.writer(), F_GETFL) | O_NONBLOCK), 0);
    }
    std::string got;
    std::thread reader([&] { got = drain_slowly(pipe.reader()); });
    int error = -1;
    {
      const std::optional<Interruptions> alarms =
          mode.interrupted ? std::optional<Interruptions>(std::in_place) : std::nullopt;
      error = write_all(pipe.writer(), bytes);
    }
    ::close(pipe.ends[1]);
    pipe.ends[1] = -1;
    reader.join();
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(got == bytes) << got.size() << " bytes of " << bytes.size();
  }
}

TEST(WriteAllTest, AReaderThatHasGoneIsEpipe) {
  const auto previous = ::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  pipe.close_reader();
  errno = 0;
  EXPECT_EQ(write_all(pipe.writer(), "text"), EPIPE);
  EXPECT_EQ(errno, EPIPE);
  ::signal(SIGPIPE, previous);
}

TEST(WriteAllTest, ANonBlockingReaderThatTakesNothingTimesOutAtTheIdleLimit) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.writer(), F_SETFL, ::fcntl(pipe.writer(), F_GETFL) | O_NONBLOCK), 0);
  constexpr int limit_ms = 200;
  const auto start = Clock::now();
  errno = 0;
  EXPECT_EQ(write_all(pipe.writer(), pattern(1 << 20), limit_ms), ETIMEDOUT);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(limit_ms));
}

// The idle limit counts from the last byte taken, not from the start: a
// reader that takes a page every 50 ms keeps the write going for a second
// under a 200 ms limit.
TEST(WriteAllTest, AReaderThatKeepsTakingIsNeverIdle) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.writer(), F_SETFL, ::fcntl(pipe.writer(), F_GETFL) | O_NONBLOCK), 0);
  constexpr int limit_ms = 200;
  constexpr std::size_t page = 4096;
  const int capacity = ::fcntl(pipe.writer(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // A full pipe and then 20 pages more: 20 reads, 50 ms apart.
  const std::string bytes = pattern(static_cast<std::size_t>(capacity) + 20 * page);
  std::string got;
  std::thread reader([&] {
    char buffer[page];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const ssize_t n = ::read(pipe.reader(), buffer, sizeof buffer);
      if (n <= 0) return;
      got.append(buffer, static_cast<std::size_t>(n));
    }
  });
  const auto start = Clock::now();
  EXPECT_EQ(write_all(pipe.writer(), bytes, limit_ms), 0);
  const auto took = Clock::now() - start;
  ::close(pipe.ends[1]);
  pipe.ends[1] = -1;
  reader.join();
  EXPECT_GE(took, std::chrono::milliseconds(5 * limit_ms)) << "the reader was faster than meant";
  EXPECT_TRUE(got == bytes) << got.size() << " bytes of " << bytes.size();
}

}  // namespace
}  // namespace plixen
