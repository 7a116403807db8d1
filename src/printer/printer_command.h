// The printer as a command: PLIXEN_PRINTER='|lp -o raw' hands the bytes a
// device would get to `/bin/sh -c 'lp -o raw'` on its standard input, so a
// print spooler, or a file, can take the list.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "errors/fatal_error.h"

namespace plixen {

// A printer setting that starts with '|' names a command, not a device.
bool is_printer_command(std::string_view printer);

struct CommandFailure {
  ErrorNumber number;
  int error;  // the errno behind it; 0 when the command's exit status told
};
// Empty when all went well.
using CommandResult = std::optional<CommandFailure>;

// One run of the command. Its standard output joins our standard error, so
// its messages (a spooler's request id) stay off the listing's screen. It
// runs in our process group, as it would in a shell pipeline: an interrupt
// from the keyboard ends the job along with the program instead of leaving
// a truncated list queued. Whenever a failure is returned, the command has
// already been ended and waited for.
//
// The program becomes the parent of the command's processes that detach
// (keep_orphans), reaps them, and ends them all with the command whenever
// the job is given up before the whole list is in the pipe; after that
// only the command's own tree goes with a failure. The program starts no
// other children: every child that is not the command is one of these.
//
// Writes to the command's pipe must come back as EPIPE, not kill the
// program: in the program the terminal owner's SIGPIPE handler leaves a
// SIGPIPE raised by its own write to the EPIPE that comes with it; any
// other caller must ignore SIGPIPE while a command runs.
class PrinterCommand {
 public:
  // `limit`: how long the command may take no byte, and how long it may
  // run on once its input has ended.
  explicit PrinterCommand(std::chrono::milliseconds limit, std::string shell = "/bin/sh");
  PrinterCommand(const PrinterCommand&) = delete;
  PrinterCommand& operator=(const PrinterCommand&) = delete;
  ~PrinterCommand();

  // Starts the shell on `command`, with a pipe as its standard input.
  CommandResult start(const std::string& command);
  // Queues one byte; a full buffer goes down the pipe.
  CommandResult put(unsigned char byte);
  // Sends what is queued, ends the command's input and waits for it; its
  // exit status is the outcome of the job.
  CommandResult finish();
  // Gives the job up: the command is killed and waited for.
  void abandon();

  bool running() const { return pid_ > 0; }

 private:
  CommandResult send_queued();
  CommandResult wait_until_read();
  CommandResult input_closed_early();
  bool wait_for_exit(std::chrono::milliseconds limit, int* status);
  CommandFailure give_up(CommandFailure failure);
  void reap_adopted();
  void close_pipe();

  std::chrono::milliseconds limit_;
  std::string shell_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string queued_;
  int ended_status_ = 0;       // of a command that ended once it had read everything
  bool list_in_pipe_ = false;  // the whole list has been written
  std::chrono::steady_clock::time_point next_reap_;
};

}  // namespace plixen
