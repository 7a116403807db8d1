// Where the printer's bytes go: a device or a command, chosen once when the
// first byte is sent, as PLIXEN_PRINTER names one or the other. The channel
// above it keeps the line discipline that both share.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "errors/fatal_error.h"

namespace plixen {

// How long one write request may wait for the printer to take its byte.
inline constexpr std::chrono::seconds printer_write_limit{30};

class PrinterSink {
 public:
  // `printer` is PLIXEN_PRINTER's value (or the default device), as it is
  // shown in a failure's account.
  virtual void open(const std::string& printer) = 0;
  virtual void put(unsigned char byte) = 0;
  // `list_complete`: the whole list was sent. A command's job stopped short
  // is dropped, not printed in part. Idempotent. A failure at the close is
  // handed back, for the ending to report.
  [[nodiscard]] virtual std::optional<Failure> close(bool list_complete) = 0;
  virtual bool is_open() const = 0;

 protected:
  PrinterSink() = default;
  PrinterSink(const PrinterSink&) = default;
  PrinterSink& operator=(const PrinterSink&) = default;
  ~PrinterSink() = default;
};

// A printer failure as its account gives it. `error` is the errno that
// stands for the failure.
Failure printer_failure(ErrorNumber number, Location where, const std::string& printer, int error);

// Every printer failure before the close ends the run this way.
[[noreturn]] void raise_printer_failure(ErrorNumber number, Location where,
                                        const std::string& printer, int error);

}  // namespace plixen
