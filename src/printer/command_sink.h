// The printer as a command: the sink over one PrinterCommand, its failures
// raised as fatal errors, or at the close handed back.
#pragma once

#include <string>

#include "printer/printer_command.h"
#include "printer/printer_sink.h"

namespace plixen {

class CommandSink final : public PrinterSink {
 public:
  CommandSink() = default;
  CommandSink(const CommandSink&) = delete;
  CommandSink& operator=(const CommandSink&) = delete;
  ~CommandSink() = default;

  // `printer` is the setting, '|' and all.
  void open(const std::string& printer) override;
  void put(unsigned char byte) override;
  // A failed command has already been waited for and is not running.
  std::optional<Failure> close(bool list_complete) override;
  bool is_open() const override { return command_.running(); }

 private:
  PrinterCommand command_{printer_write_limit};
  std::string printer_;
};

}  // namespace plixen
