// The system calls the printer channel makes, behind one thin seam, so that
// a test can produce every errno, port status and time-out without hardware.
// Calls keep the system's conventions: -1 with errno set on failure.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>

namespace plixen {

class PrinterDevice {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~PrinterDevice() = default;

  virtual int stat(const char* path, struct stat* info) = 0;
  virtual int open(const char* path, int flags) = 0;
  virtual int fstat(int fd, struct stat* info) = 0;
  virtual bool isatty(int fd) = 0;
  virtual int tcgetattr(int fd, termios* modes) = 0;
  virtual int tcsetattr(int fd, int when, const termios* modes) = 0;
  // LP requests that read an int (LPGETFLAGS, LPGETSTATUS).
  virtual int ioctl_get(int fd, unsigned long request, int* value) = 0;
  // LP requests that take their argument by value (LPABORT).
  virtual int ioctl_set(int fd, unsigned long request, int value) = 0;
  virtual ssize_t write(int fd, const void* bytes, std::size_t count) = 0;
  virtual int poll(pollfd* fds, nfds_t count, int timeout_ms) = 0;
  virtual void sleep_for(std::chrono::milliseconds pause) = 0;
  virtual int close(int fd) = 0;
  virtual Clock::time_point now() = 0;
};

// The real system calls.
PrinterDevice& system_printer_device();

}  // namespace plixen
