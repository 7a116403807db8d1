// The run's one connection to the printer: opened at the first byte sent,
// every byte its own write request, failures reported as fatal errors.
#pragma once

#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>

#include "errors/fatal_error.h"
#include "printer/printer_command.h"
#include "printer/printer_device.h"

namespace plixen {

// A line end goes out by itself when this many printable characters stand
// on a line; the listing's longest line is 72, so it never happens there.
inline constexpr int line_width = 80;

// How long one write request may wait for the printer to take its byte.
inline constexpr std::chrono::seconds printer_write_limit{30};

// The device named by PLIXEN_PRINTER, /dev/lp0 when that is unset or empty;
// a value that starts with '|' is a command to print through instead.
std::string printer_path();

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

class PrinterChannel {
 public:
  PrinterChannel();
  explicit PrinterChannel(PrinterDevice& device);
  PrinterChannel(const PrinterChannel&) = delete;
  PrinterChannel& operator=(const PrinterChannel&) = delete;
  ~PrinterChannel();

  void send_text(std::string_view bytes);
  void end_line();
  // The whole list has been sent: a print command's job is complete and
  // may go to print. Any close before this drops it.
  void list_complete() { list_complete_ = true; }
  // Idempotent; a channel never opened has nothing to close.
  void close();
  bool is_open() const;

 private:
  void open_device();
  void close_command();
  void send_byte(unsigned char byte);
  void write_byte(unsigned char byte);
  bool read_status(int* status);
  // What a device error means, with the port status asked where it can tell.
  ErrorNumber classify_with_status(int error);
  [[noreturn]] void give_up_open(int fd, int error);
  bool drain_before_close(ErrorNumber* problem, int* error);
  // `error` is the errno that stands for the failure, for its account.
  [[noreturn]] void fail(ErrorNumber number, Location where, int error);

  PrinterDevice& device_;
  PrinterCommand command_{printer_write_limit};
  std::string path_;  // the device as named at the open, for failures
  int fd_ = -1;
  PrinterKind kind_ = PrinterKind::other;
  bool restore_modes_ = false;
  termios saved_modes_{};
  bool restore_abort_flag_ = false;
  bool failed_ = false;
  bool list_complete_ = false;
  int column_ = 0;
};

}  // namespace plixen
