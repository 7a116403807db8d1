// Runs a function of the test program in a child process of its own, for
// code that takes over the process: its standard input and output, its
// signal dispositions, its terminal. The child tells the test what it saw
// in lines written to a pipe.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace plixen::test {

class ForkedChild {
 public:
  // Forks; the child runs `body` (which sets up its descriptors and does
  // its work) and exits with status 0 when it returns. A child that hangs
  // dies of SIGALRM after 20 seconds rather than hang the suite, and leaves
  // no core file.
  explicit ForkedChild(const std::function<void()>& body);
  ~ForkedChild();  // kills and reaps a child still running
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  pid_t pid() const { return pid_; }
  // Reads the child's report until `line` shows up whole; false when the
  // timeout passes or the child ends first.
  bool wait_for(const std::string& line, int timeout_ms = 5000);
  // Waits for the child to stop (SIGTSTP, SIGSTOP); false if it ended.
  bool wait_stopped();
  // Waits for the child to end and takes the rest of its report: its exit
  // status, or 128 + the signal that killed it.
  int wait_exit();
  // Every line reported so far, each ended by "\n".
  const std::string& lines() const { return lines_; }

 private:
  pid_t pid_ = -1;
  int report_ = -1;  // the pipe's read end
  bool reaped_ = false;
  int status_ = 0;  // as waitpid gave it, once reaped
  std::string lines_;
};

// In the child: one line of its report to the test.
void report(const std::string& line);

// Puts `to` on descriptor `fd` and closes `to`.
void redirect(int fd, int to);

// What `fd` gives until its end (or an error).
std::string read_all(int fd);

}  // namespace plixen::test
