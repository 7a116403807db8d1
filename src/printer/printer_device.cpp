/*
 * Hands each printer operation straight to the system call of the same purpose, keeping no state
 * and retrying nothing: short writes, EINTR and errno reach the caller as the system left them.
 */
#include "printer/printer_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <ctime>

namespace plixen {
namespace {

class SystemPrinterDevice final : public PrinterDevice {
 public:
  // The leading :: here and below reaches the system's function; without it the member would call
  // itself without end.
  int stat(const char* path, struct stat* info) override { return ::stat(path, info); }
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
  // A descriptor that is not a terminal and a failed query both come back as false.
  bool isatty(int fd) override { return ::isatty(fd) == 1; }
  int tcgetattr(int fd, termios* modes) override { return ::tcgetattr(fd, modes); }
  int tcsetattr(int fd, int when, const termios* modes) override {
    return ::tcsetattr(fd, when, modes);
  }
  int ioctl_get(int fd, unsigned long request, int* value) override {
    return ::ioctl(fd, request, value);
  }
  int ioctl_set(int fd, unsigned long request, int value) override {
    // The lp driver reads this argument as a plain value, not a pointer.
    return ::ioctl(fd, request, static_cast<unsigned long>(value));
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    return ::write(fd, bytes, count);
  }
  int poll(pollfd* fds, nfds_t count, int timeout_ms) override {
    return ::poll(fds, count, timeout_ms);
  }
  void sleep_for(std::chrono::milliseconds pause) override {
    // nanosleep rejects a nanosecond field of a full second or more, so 1500 ms is split into 1 s
    // and 500000000 ns.
    const timespec left{static_cast<time_t>(pause.count() / 1000),
                        static_cast<long>(pause.count() % 1000) * 1000000L};
    // A signal only shortens the pause; the caller's deadline decides.
    ::nanosleep(&left, nullptr);
  }
  int close(int fd) override { return ::close(fd); }
  Clock::time_point now() override { return Clock::now(); }
};

}  // namespace

PrinterDevice& system_printer_device() {
  // Built at the first call and kept until the program exits, so channels can hold the reference.
  static SystemPrinterDevice device;
  return device;
}

}  // namespace plixen
