/*
 * Tries the write first and polls only after the descriptor reports that it has no room. The idle
 * limit is checked only after such a refusal, so it does not cut short a write that itself blocks.
 */
#include "posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace plixen {
namespace {

constexpr long long ns_per_ms = 1000000;

long long now_ns() {
  struct timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 * ns_per_ms + now.tv_nsec;
}

int failed(int error) {
  errno = error;
  return error;
}

}  // namespace

int write_all(int fd, std::string_view bytes, int idle_limit_ms) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  // The limit counts from the last byte the descriptor took.
  const long long limit_ns = static_cast<long long>(idle_limit_ms) * ns_per_ms;
  long long deadline = idle_limit_ms < 0 ? 0 : now_ns() + limit_ns;
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
      if (idle_limit_ms >= 0) {
        deadline = now_ns() + limit_ns;
      }
      continue;
    }
    // A write that returns 0 sets no errno, so reading it then would pick up a stale value.
    const int error = written == 0 ? EIO : errno;
    if (error == EINTR) {
      continue;
    }
    if (error != EAGAIN && error != EWOULDBLOCK) {
      return failed(error);
    }
    int timeout = -1;
    if (idle_limit_ms >= 0) {
      const long long left_ns = deadline - now_ns();
      if (left_ns <= 0) {
        return failed(ETIMEDOUT);
      }
      // Rounded up: a poll that wakes early would only have to be made again.
      const long long left_ms = (left_ns + ns_per_ms - 1) / ns_per_ms;
      // With 1,200,000 ns left the poll gets 2 ms.
      timeout = left_ms > INT_MAX ? INT_MAX : static_cast<int>(left_ms);
    }
    struct pollfd room{fd, POLLOUT, 0};
    // Room, a timeout and error events all lead back to the write, which takes bytes or gives the
    // errno to return.
    if (::poll(&room, 1, timeout) < 0 && errno != EINTR) {
      return failed(errno);
    }
  }
  return 0;
}

}  // namespace plixen
