#include "printer/printer_command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <string>
#include <utility>

#include "guards/emergency_guards.h"
#include "posix/process_tree.h"
#include "posix/write_all.h"

namespace plixen {
namespace {

using Clock = std::chrono::steady_clock;

// The pipe takes the list in pieces of this size: one write request each,
// taken whole or not at all, instead of a request per byte.
constexpr std::size_t chunk_size = 4096;
static_assert(chunk_size <= PIPE_BUF, "a piece must go down the pipe whole or not at all");

// How often a full pipe is looked at to see whether the command reads on:
// a slow reader frees no whole piece of room for a long time.
constexpr int progress_check_ms = 100;

// A command that closed its input is usually ending already; its exit
// status, if it comes within this time, says whether it ever ran.
constexpr std::chrono::milliseconds early_close_grace{2000};

// How often the processes of the job that detached, and were handed to us,
// are reaped once they end: at most this long they stay zombies.
constexpr std::chrono::milliseconds reap_interval{100};

// The shell's own statuses: the command could not be executed (126) or
// was not found (127).
bool shell_could_not_run(int status) {
  return WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127);
}

CommandResult outcome_of(int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
  if (shell_could_not_run(status)) return CommandFailure{ErrorNumber::device_unavailable, 0};
  return CommandFailure{ErrorNumber::device_io_error, 0};
}

void pause_for(std::chrono::milliseconds pause) {
  const timespec left{static_cast<time_t>(pause.count() / 1000),
                      static_cast<long>(pause.count() % 1000) * 1000000L};
  ::nanosleep(&left, nullptr);
}

// A status that never came: SIGCHLD was ignored when the command ended, and
// the system reaped it. Nothing says the job went well.
constexpr int status_lost = -1;

// Waits for the child to end, without ever blocking past the call.
// Returns true once it has been reaped. It is seen to have ended before it
// is reaped, so that a signal handler never kills a process id that may
// already belong to another process.
bool reap_now(pid_t pid, int* status) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      *status = status_lost;
      release_child_process(pid);
      return true;
    }
    if (info.si_pid != pid) return false;
    release_child_process(pid);
    while (::waitpid(pid, status, 0) < 0) {
      if (errno == EINTR) continue;
      *status = status_lost;
      break;
    }
    return true;
  }
}

// The bytes written to the pipe that the command has not read yet.
int unread_in_pipe(int fd) {
  int unread = 0;
  if (::ioctl(fd, FIONREAD, &unread) != 0) return 0;
  return unread;
}

}  // namespace

bool is_printer_command(std::string_view printer) { return printer.starts_with('|'); }

PrinterCommand::PrinterCommand(std::chrono::milliseconds limit, std::string shell)
    : limit_(limit), shell_(std::move(shell)) {}

PrinterCommand::~PrinterCommand() { abandon(); }

CommandResult PrinterCommand::start(const std::string& command) {
  // Nothing to run: the shell would take no byte and succeed.
  if (command.find_first_not_of(" \t") == std::string::npos) {
    return CommandFailure{ErrorNumber::device_unavailable, 0};
  }
  // Started with SIGCHLD ignored (some parents pass that on), the system
  // would reap the command itself and its exit status would be lost.
  struct sigaction child_default{};
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  ::sigaction(SIGCHLD, &child_default, nullptr);

  // What the command starts and lets go of stays ours, so that it can be
  // ended with the command, before its input ends early.
  keep_orphans();

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return CommandFailure{ErrorNumber::device_unavailable, errno};
  // Only our end is non-blocking, so a command that stops reading is noticed
  // at the limit; the command reads its input as any other.
  ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);

  // Our handlers go back to their defaults at exec by themselves, but an
  // ignored signal stays ignored: SIGPIPE, which whoever started us may
  // ignore, and the signal mask are set back here.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string arg0 = "sh";
  std::string arg1 = "-c";
  std::string arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, shell_.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    return CommandFailure{ErrorNumber::device_unavailable, error};
  }
  pid_ = pid;
  list_in_pipe_ = false;
  // However the run ends before the job is complete, even by a signal, the
  // command goes with it rather than read an early end of the list, and so
  // does everything it started, detached or not.
  guard_child_process(pid, ChildGuard::every_child);
  fd_ = ends[1];
  queued_.reserve(chunk_size);
  return std::nullopt;
}

CommandResult PrinterCommand::put(unsigned char byte) {
  queued_ += static_cast<char>(byte);
  if (queued_.size() < chunk_size) return std::nullopt;
  return send_queued();
}

// The pipe is non-blocking: the limit counts from the last byte the
// command took. A piece waits for room for all of it, which a slow reader
// may take long to make; what it reads meanwhile shows as the bytes unread
// in the pipe going down.
CommandResult PrinterCommand::send_queued() {
  int unread = unread_in_pipe(fd_);
  auto deadline = Clock::now() + limit_;
  for (;;) {
    reap_adopted();
    const int error = write_all(fd_, queued_, progress_check_ms);
    if (error == 0) break;
    if (error == EPIPE) return input_closed_early();
    if (error != ETIMEDOUT) return give_up({ErrorNumber::device_io_error, error});
    const int now_unread = unread_in_pipe(fd_);
    if (now_unread < unread) deadline = Clock::now() + limit_;
    unread = now_unread;
    if (Clock::now() >= deadline) return give_up({ErrorNumber::device_timeout, ETIMEDOUT});
  }
  queued_.clear();
  return std::nullopt;
}

// Waits until the command has read every byte or has ended, each of them
// within the limit of its last progress. Bytes it never read are part of
// the list that was not printed, whatever its exit status says.
CommandResult PrinterCommand::wait_until_read() {
  int unread = unread_in_pipe(fd_);
  auto deadline = Clock::now() + limit_;
  std::chrono::milliseconds step{1};
  while (unread > 0) {
    reap_adopted();
    int status = 0;
    if (reap_now(pid_, &status)) {
      pid_ = -1;
      if (unread_in_pipe(fd_) == 0) {
        ended_status_ = status;
        return std::nullopt;
      }
      if (shell_could_not_run(status)) return give_up({ErrorNumber::device_unavailable, 0});
      return give_up({ErrorNumber::device_io_error, 0});
    }
    const auto now = Clock::now();
    if (now >= deadline) return give_up({ErrorNumber::device_timeout, ETIMEDOUT});
    pause_for(std::min(step, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
    step = std::min(step * 2, std::chrono::milliseconds{50});
    const int now_unread = unread_in_pipe(fd_);
    if (now_unread < unread) deadline = Clock::now() + limit_;
    unread = now_unread;
  }
  return std::nullopt;
}

// Nobody reads the pipe any more. A shell that could not run the command
// ends so too, and that is told by its status, if it comes in time.
CommandResult PrinterCommand::input_closed_early() {
  close_pipe();
  int status = 0;
  if (wait_for_exit(early_close_grace, &status) && shell_could_not_run(status)) {
    return CommandFailure{ErrorNumber::device_unavailable, EPIPE};
  }
  return give_up({ErrorNumber::device_io_error, EPIPE});
}

CommandResult PrinterCommand::finish() {
  if (!running()) return std::nullopt;
  if (const CommandResult failure = send_queued()) return failure;
  // The whole list is in the pipe: from here on a reader that detached
  // reads the list's true end, and is left to finish the job.
  list_in_pipe_ = true;
  guard_child_process(pid_, ChildGuard::its_tree);
  if (const CommandResult failure = wait_until_read()) return failure;
  close_pipe();
  // Ended already, having read it all: its status tells.
  if (!running()) return outcome_of(ended_status_);
  int status = 0;
  if (!wait_for_exit(limit_, &status)) return give_up({ErrorNumber::device_timeout, ETIMEDOUT});
  return outcome_of(status);
}

void PrinterCommand::abandon() {
  if (running()) give_up({ErrorNumber::device_io_error, 0});
}

// Polls, in steps that start short because a spooler's client usually ends
// at once, and never waits past the limit.
bool PrinterCommand::wait_for_exit(std::chrono::milliseconds limit, int* status) {
  if (!running()) return true;
  const auto deadline = Clock::now() + limit;
  std::chrono::milliseconds step{1};
  for (;;) {
    reap_adopted();
    if (reap_now(pid_, status)) {
      pid_ = -1;
      return true;
    }
    const auto now = Clock::now();
    if (now >= deadline) return false;
    pause_for(std::min(step, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
    step = std::min(step * 2, std::chrono::milliseconds{50});
  }
}

// The job has failed or is given up: the command is killed with what it
// started, and waited for so that it leaves no zombie.
CommandFailure PrinterCommand::give_up(CommandFailure failure) {
  queued_.clear();
  if (!list_in_pipe_) {
    // Killed before its input ends, so that nothing of the job reads an
    // early end of the list as the whole of it: what detached too.
    kill_every_child();
  } else if (running()) {
    // The list's true end is in the pipe: a reader that detached may
    // finish; the command and what is still below it go.
    kill_process_tree(pid_);
  }
  if (running()) {
    release_child_process(pid_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  reap_children_except(-1);
  close_pipe();
  return failure;
}

// The processes of the job that detached come to us as they are orphaned;
// each is reaped once it ends, never the command, whose status counts.
void PrinterCommand::reap_adopted() {
  const auto now = Clock::now();
  if (now < next_reap_) return;
  next_reap_ = now + reap_interval;
  reap_children_except(pid_);
}

void PrinterCommand::close_pipe() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace plixen
