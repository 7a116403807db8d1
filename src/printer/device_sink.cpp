#include "printer/device_sink.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "guards/emergency_guards.h"

namespace plixen {
namespace {

constexpr unsigned int lp_major = 6;
constexpr unsigned int usblp_major = 180;
constexpr unsigned int usblp_minors = 16;

// The lp driver has no poll of its own and already waits about 40 ms inside
// each refused write, so a short pause paces the retries of a busy port.
constexpr std::chrono::milliseconds lp_busy_pause{10};
// Other devices say when they have room; the slice only bounds how late the
// deadline is noticed.
constexpr std::chrono::milliseconds poll_slice{50};

// What each errno of the device means, at the open and at a write. Where
// `status_tells` is set the port status, when the driver gives it, is asked
// what went wrong: paper out, then off-line, then fault, as the parallel
// driver checks them; with none of them set the row's own message stands.
struct ErrnoMeaning {
  int error;
  ErrorNumber at_open;
  ErrorNumber at_write;
  bool status_tells;
};

constexpr ErrnoMeaning errno_meanings[] = {
    {EACCES, ErrorNumber::permission_denied, ErrorNumber::permission_denied, false},
    {EPERM, ErrorNumber::permission_denied, ErrorNumber::permission_denied, false},
    // A spooler or another program holds the port.
    {EBUSY, ErrorNumber::permission_denied, ErrorNumber::permission_denied, false},
    {EROFS, ErrorNumber::device_unavailable, ErrorNumber::permission_denied, false},
    {ENOSPC, ErrorNumber::device_unavailable, ErrorNumber::out_of_paper, false},
    // The unit is gone (a USB printer unplugged) or was never there.
    {ENODEV, ErrorNumber::device_unavailable, ErrorNumber::device_unavailable, false},
    {ENXIO, ErrorNumber::device_unavailable, ErrorNumber::device_unavailable, false},
    // The device takes no writes at all.
    {EBADF, ErrorNumber::device_unavailable, ErrorNumber::device_unavailable, false},
    {EINVAL, ErrorNumber::device_unavailable, ErrorNumber::device_unavailable, false},
    {EFAULT, ErrorNumber::device_unavailable, ErrorNumber::device_unavailable, false},
    // No byte taken within the write limit.
    {ETIMEDOUT, ErrorNumber::device_unavailable, ErrorNumber::device_timeout, true},
    {EIO, ErrorNumber::device_unavailable, ErrorNumber::device_io_error, true},
};

constexpr ErrnoMeaning other_errno{0, ErrorNumber::device_unavailable, ErrorNumber::device_io_error,
                                   false};

const ErrnoMeaning& meaning_of(int error) {
  for (const ErrnoMeaning& row : errno_meanings) {
    if (row.error == error) return row;
  }
  return other_errno;
}

int poll_timeout(std::chrono::steady_clock::duration left, std::chrono::milliseconds slice) {
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
  return static_cast<int>(std::clamp(ms, std::chrono::milliseconds{0}, slice).count());
}

}  // namespace

ErrorNumber classify(int error, bool have_status, int status) {
  const ErrnoMeaning& row = meaning_of(error);
  if (row.status_tells && have_status) {
    if ((status & LP_POUTPA) != 0) return ErrorNumber::out_of_paper;
    if ((status & LP_PSELECD) == 0) return ErrorNumber::device_timeout;
    if ((status & LP_PERRORP) == 0) return ErrorNumber::device_fault;
  }
  return row.at_write;
}

ErrorNumber classify_open(int error) { return meaning_of(error).at_open; }

PrinterKind printer_kind(const struct stat& info, bool is_tty) {
  if (is_tty) return PrinterKind::tty;
  if (major(info.st_rdev) == lp_major) return PrinterKind::lp;
  if (major(info.st_rdev) == usblp_major && minor(info.st_rdev) < usblp_minors) {
    return PrinterKind::usblp;
  }
  return PrinterKind::other;
}

void DeviceSink::fail(ErrorNumber number, Location where, int error) {
  // The report closes the sink; a failed device gets no more waiting.
  failed_ = true;
  raise_printer_failure(number, where, path_, error);
}

void DeviceSink::open(const std::string& printer) {
  path_ = printer;
  const std::string& path = path_;
  // stat never blocks and never opens: a FIFO, socket or regular file named
  // here is turned away without being touched.
  struct stat info{};
  if (device_.stat(path.c_str(), &info) != 0) {
    fail(ErrorNumber::device_unavailable, location::printer_open, errno);
  }
  if (!S_ISCHR(info.st_mode)) {
    // No errno says "not a character device"; these two say it best.
    fail(ErrorNumber::device_unavailable, location::printer_open,
         S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
  }
  // Non-blocking: a FIFO swapped in after the stat cannot hang the open, a
  // serial port does not wait for carrier, and a write that cannot go on
  // comes back to us instead of waiting for ever.
  const int fd = device_.open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    fail(classify_open(error), location::printer_open, error);
  }

  if (device_.fstat(fd, &info) != 0) give_up_open(fd, errno);
  if (!S_ISCHR(info.st_mode)) give_up_open(fd, S_ISDIR(info.st_mode) ? EISDIR : ENODEV);
  const PrinterKind kind = printer_kind(info, device_.isatty(fd));
  if (kind == PrinterKind::tty) {
    // Raw: every byte reaches the printer as sent, no LF to CR LF, 8 bits.
    // TCSANOW, because draining first could wait on a stopped line.
    termios modes{};
    if (device_.tcgetattr(fd, &saved_modes_) != 0) give_up_open(fd, errno);
    modes = saved_modes_;
    cfmakeraw(&modes);
    // The printer may be the terminal the program runs on. Its modes now
    // are the keyboard's raw ones, which the close puts back for the rest
    // of the run; however the run ends, it gets those from before the
    // start. Its interrupt and quit keys stop the print there as anywhere.
    termios at_start = saved_modes_;
    if (keyboard_modes_before_start(fd, &at_start) || ::tcgetsid(fd) == ::getsid(0)) {
      modes.c_lflag |= ISIG;
      modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    }
    // Guarded before the change: from here on, however the run ends, even
    // by a signal, the line gets its own settings back.
    guard_device_modes(fd, at_start);
    if (device_.tcsetattr(fd, TCSANOW, &modes) != 0) give_up_open(fd, errno);
    restore_modes_ = true;
  } else if (kind == PrinterKind::lp) {
    // Have the parallel driver return paper-out and off-line at once
    // rather than after its own ten-second wait. The flag belongs to the
    // port and outlives us, so it is put back at close. If the driver will
    // not say or not change it, non-blocking writes still report errors.
    int flags = 0;
    if (device_.ioctl_get(fd, LPGETFLAGS, &flags) == 0 && (flags & LP_ABORT) == 0 &&
        device_.ioctl_set(fd, LPABORT, 1) == 0) {
      restore_abort_flag_ = true;
    }
  }
  fd_ = fd;
  kind_ = kind;
}

bool DeviceSink::read_status(int* status) {
  if (kind_ != PrinterKind::lp && kind_ != PrinterKind::usblp) return false;
  return device_.ioctl_get(fd_, LPGETSTATUS, status) == 0;
}

ErrorNumber DeviceSink::classify_with_status(int error) {
  int status = 0;
  const bool have_status = read_status(&status);
  return classify(error, have_status, status);
}

// A device opened but not usable as a printer: let it go, then report.
void DeviceSink::give_up_open(int fd, int error) {
  release_device_modes(fd);
  device_.close(fd);
  fail(ErrorNumber::device_unavailable, location::printer_open, error);
}

void DeviceSink::put(unsigned char byte) {
  // The limit is that of this one request: a printer that takes nothing
  // for this long is not ready. Nothing is ever sent twice.
  const auto deadline = device_.now() + printer_write_limit;
  for (;;) {
    const ssize_t written = device_.write(fd_, &byte, 1);
    if (written == 1) return;
    // A device that takes nothing and says nothing: no such device, really.
    if (written == 0) fail(ErrorNumber::device_unavailable, location::printer_write, ENODEV);
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EAGAIN && error != EWOULDBLOCK) {
      // Only an I/O error leaves the status to tell what went wrong.
      fail(error == EIO ? classify_with_status(EIO) : classify(error, false, 0),
           location::printer_write, error);
    }
    const auto now = device_.now();
    if (now >= deadline) {
      fail(classify_with_status(ETIMEDOUT), location::printer_write, ETIMEDOUT);
    }
    if (kind_ == PrinterKind::lp) {
      device_.sleep_for(std::chrono::milliseconds{poll_timeout(deadline - now, lp_busy_pause)});
    } else {
      pollfd room{fd_, POLLOUT, 0};
      if (device_.poll(&room, 1, poll_timeout(deadline - now, poll_slice)) < 0 && errno != EINTR) {
        const int poll_error = errno;
        fail(classify(poll_error, false, 0), location::printer_write, poll_error);
      }
    }
  }
}

// A USB printer is handed each byte before it has gone out, and closing
// cancels what is still in flight: wait until the last one is through.
// Returns the failure, if any, as the write that took no byte would give it,
// with the errno that stands for it.
bool DeviceSink::drain_before_close(ErrorNumber* problem, int* error) {
  const auto deadline = device_.now() + printer_write_limit;
  for (;;) {
    const auto now = device_.now();
    pollfd room{fd_, POLLOUT, 0};
    const int ready =
        now >= deadline ? 0 : device_.poll(&room, 1, poll_timeout(deadline - now, poll_slice));
    if (ready < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      *problem = classify(*error, false, 0);
      return false;
    }
    if (ready == 0) {
      if (device_.now() < deadline) continue;
      *error = ETIMEDOUT;
      *problem = classify_with_status(ETIMEDOUT);
      return false;
    }
    if ((room.revents & POLLNVAL) != 0) {
      *error = EBADF;
      *problem = classify(EBADF, false, 0);
      return false;
    }
    if ((room.revents & POLLHUP) != 0) {
      *error = ENODEV;
      *problem = classify(ENODEV, false, 0);
      return false;
    }
    if ((room.revents & POLLERR) != 0) {
      *error = EIO;
      *problem = classify_with_status(EIO);
      return false;
    }
    if ((room.revents & POLLOUT) != 0) return true;
  }
}

std::optional<Failure> DeviceSink::close(bool) {
  if (fd_ < 0) return std::nullopt;
  ErrorNumber problem = ErrorNumber::device_io_error;
  int problem_errno = 0;
  bool failing = false;
  if (kind_ == PrinterKind::usblp && !failed_) {
    failing = !drain_before_close(&problem, &problem_errno);
  }

  // Put back what was changed; a device that has gone cannot be helped,
  // and the listing is over either way.
  if (restore_modes_) {
    device_.tcsetattr(fd_, TCSANOW, &saved_modes_);
    release_device_modes(fd_);
  }
  if (restore_abort_flag_) device_.ioctl_set(fd_, LPABORT, 0);
  restore_modes_ = false;
  restore_abort_flag_ = false;
  const int fd = fd_;
  // Closed whatever the outcome, so a second close finds nothing to do.
  fd_ = -1;
  kind_ = PrinterKind::other;
  // Never retried: the descriptor is gone whatever close says.
  if (device_.close(fd) != 0 && errno != EINTR && !failed_ && !failing) {
    problem_errno = errno;
    problem = classify(problem_errno, false, 0);
    failing = true;
  }
  if (!failing) return std::nullopt;
  failed_ = true;
  return printer_failure(problem, location::printer_close, path_, problem_errno);
}

}  // namespace plixen
