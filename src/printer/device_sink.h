// The printer as a character device: every byte its own write request, a
// parallel port asked for its status, a serial line set raw, a USB printer
// drained before the close, all through the PrinterDevice seam.
#pragma once

#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "errors/fatal_error.h"
#include "printer/printer_device.h"
#include "printer/printer_sink.h"

namespace plixen {

// What a failed device operation means to the operator. `error` is the errno
// of a write (ETIMEDOUT when a write took no byte within the limit); the
// port status, when the driver can give it, tells the kinds of EIO apart.
ErrorNumber classify(int error, bool have_status, int status);
// The same for a refused open: access and sharing problems are the
// operator's to fix, everything else means there is no usable printer.
ErrorNumber classify_open(int error);

enum class PrinterKind { tty, lp, usblp, other };
// Only the parallel and USB printer drivers are asked for port status and
// flags; the same request numbers mean other things to other drivers.
PrinterKind printer_kind(const struct stat& info, bool is_tty);

class DeviceSink final : public PrinterSink {
 public:
  explicit DeviceSink(PrinterDevice& device) : device_(device) {}
  DeviceSink(const DeviceSink&) = delete;
  DeviceSink& operator=(const DeviceSink&) = delete;
  ~DeviceSink() = default;

  void open(const std::string& printer) override;
  void put(unsigned char byte) override;
  // A device has no job to drop: `list_complete` makes no difference.
  std::optional<Failure> close(bool list_complete) override;
  bool is_open() const override { return fd_ >= 0; }

 private:
  bool read_status(int* status);
  // What a device error means, with the port status asked where it can tell.
  ErrorNumber classify_with_status(int error);
  [[noreturn]] void give_up_open(int fd, int error);
  bool drain_before_close(ErrorNumber* problem, int* error);
  [[noreturn]] void fail(ErrorNumber number, Location where, int error);

  PrinterDevice& device_;
  std::string path_;  // the device as named at the open, for failures
  int fd_ = -1;
  PrinterKind kind_ = PrinterKind::other;
  bool restore_modes_ = false;
  termios saved_modes_{};
  bool restore_abort_flag_ = false;
  bool failed_ = false;
};

}  // namespace plixen
