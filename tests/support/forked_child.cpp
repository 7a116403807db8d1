/*
 * Forks a child to run a given function and carries the lines it reports back over a pipe into one
 * growing buffer, which both wait_for and wait_exit fill. The parent keeps just the read end, so
 * end of file there means that no process holds the write end any more. Whichever wait first sees
 * the child's end stores its status and sets reaped_, after which wait_exit and the destructor
 * leave the pid alone.
 */
#include "support/forked_child.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "support/run_program.h"

namespace plixen::test {

namespace {

int report_fd = -1;  // in the child: the pipe's write end

bool append_from(int fd, std::string& into) {
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

ForkedChild::ForkedChild(const std::function<void()>& body) {
  ensure_standard_descriptors();
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    ::close(fds[0]);
    report_fd = fds[1];
    ::alarm(20);
    const struct rlimit no_core{};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT and SIGALRM would leave core files
    body();
    ::_exit(0);
  }
  ::close(fds[1]);
  report_ = fds[0];
}

ForkedChild::~ForkedChild() {
  if (!reaped_) {
    ::kill(pid_, SIGKILL);
    wait_exit();
  }
  close_fd(report_);
}

bool ForkedChild::wait_for(const std::string& line, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The search covers all text received so far, so a line that came before the call counts at
  // once; the added newline keeps a half-received line from matching.
  while (lines_.find(line + "\n") == std::string::npos) {
    const int left = remaining_ms(deadline);
    if (left == 0 || report_ < 0) return false;
    struct pollfd ready{report_, POLLIN, 0};
    if (::poll(&ready, 1, left) <= 0) continue;
    if (!append_from(report_, lines_)) close_fd(report_);
  }
  return true;
}

bool ForkedChild::wait_stopped() {
  int status = 0;
  while (::waitpid(pid_, &status, WUNTRACED) < 0) {
    if (errno != EINTR) return false;
  }
  // WUNTRACED makes waitpid return on a stop too, which leaves the child still to be reaped. An
  // end seen here uses up its status, so that is kept for wait_exit.
  if (WIFSTOPPED(status)) return true;
  reaped_ = true;
  status_ = status;
  return false;
}

int ForkedChild::wait_exit() {
  if (!reaped_) {
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  while (report_ >= 0 && append_from(report_, lines_)) {
  }
  close_fd(report_);
  return decode_wait_status(status_);
}

void report(const std::string& line) {
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(report_fd, text.data(), text.size());
}

void redirect(int fd, int to) {
  ::dup2(to, fd);
  ::close(to);
}

std::string read_all(int fd) {
  std::string bytes;
  while (append_from(fd, bytes)) {
  }
  return bytes;
}

}  // namespace plixen::test
