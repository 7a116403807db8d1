/*
 * Keeps one print command behind the sink: open starts it, put feeds it, and close finishes or
 * abandons it.
 */
#include "printer/command_sink.h"

namespace plixen {

void CommandSink::open(const std::string& printer) {
  // Kept as a member because a Failure only views its subject.
  printer_ = printer;
  // "|cat" starts "cat"; an empty setting would make substr throw.
  if (const CommandResult failure = command_.start(printer.substr(1))) {
    raise_printer_failure(failure->number, location::printer_open, printer_, failure->error);
  }
}

void CommandSink::put(unsigned char byte) {
  if (const CommandResult failure = command_.put(byte)) {
    raise_printer_failure(failure->number, location::printer_write, printer_, failure->error);
  }
}

std::optional<Failure> CommandSink::close(bool list_complete) {
  if (!command_.running()) return std::nullopt;
  // Finishing a cut-off list would let the command take it for the whole job.
  if (!list_complete) {
    command_.abandon();
    return std::nullopt;
  }
  // The end of the command's input; how it ends is the outcome of the job.
  if (const CommandResult failure = command_.finish()) {
    return printer_failure(failure->number, location::printer_close, printer_, failure->error);
  }
  return std::nullopt;
}

}  // namespace plixen
