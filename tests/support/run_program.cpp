/*
 * Starts programs as child processes with a filtered environment and collects what they write,
 * with small helpers for descriptors, deadlines and wait statuses. run_redirected does the main
 * work: the child wires up its pipes, while the parent feeds input and reads both outputs in one
 * poll loop under a single deadline, then reaps the child. run_in is a short form of it, while
 * start_with just forks and leaves the waiting to its caller. Argument and environment vectors are
 * built before the fork, so that the child need not allocate memory between fork and execve.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace plixen::test {

namespace {

bool is_removed_variable(const std::string& name) {
  static const char* const removed[] = {"NO_COLOR", "ESCDELAY", "PLIXEN_PRINTER",
                                        "LINES",    "COLUMNS",  "LC_ALL",
                                        "LC_CTYPE", "LANG",     "LOCPATH"};
  for (const char* r : removed) {
    if (name == r) return true;
  }
  return false;
}

// Reads what is there now; false once the writer has closed its end.
bool drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN means that the pipe is empty for now. The descriptor must be nonblocking, or the loop
    // would sit in read until the writer closes its end.
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

// Drops all but the last `limit` bytes (0: no limit). The front goes only
// once twice the limit has piled up, so a long output costs little.
void keep_tail(std::string& text, std::size_t limit) {
  if (limit == 0 || text.size() <= limit) return;
  if (text.size() >= 2 * limit) text.erase(0, text.size() - limit);
}

// The harness writes to pipes whose reader may already be gone; that has to
// come back as EPIPE rather than kill the test program.
void ignore_sigpipe_once() {
  static const bool done = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

[[noreturn]] void child_fail(const char* what) {
  const char* reason = strerror(errno);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, strlen(reason));
  (void)!write(2, "\n", 1);
  _exit(127);
}

}  // namespace

std::vector<std::string> child_environment(const EnvList& additions) {
  std::vector<std::string> result;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string name = text.substr(0, text.find('='));
    if (is_removed_variable(name)) continue;
    bool overridden = false;
    for (const auto& [key, value] : additions) overridden = overridden || key == name;
    if (!overridden) result.push_back(text);
  }
  // Additions do not go through the removal list, so a test can still set LANG or NO_COLOR on
  // purpose.
  for (const auto& [key, value] : additions) result.push_back(key + "=" + value);
  return result;
}

std::string joined(const std::vector<std::string>& args) {
  std::string all;
  for (const std::string& arg : args) all += (all.empty() ? "" : " ") + arg;
  return all;
}

std::vector<std::string> child_arguments(const std::string& program,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> result;
  result.push_back(program.empty() ? std::string(PLIXEN_BINARY) : program);
  result.insert(result.end(), args.begin(), args.end());
  return result;
}

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged until execve.
std::vector<char*> c_string_vector(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (auto& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

void reset_child_process() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  // An ignored signal stays ignored across execve, so SIGPIPE, which run_redirected ignores in the
  // parent, has to be set back here. The call fails for SIGKILL and SIGSTOP, which cannot be
  // changed anyway.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // close_range takes everything from 3 up in one call; where it fails, as on a kernel without it,
  // the loop closes 3 to 1023 one by one.
  if (close_range(3, ~0U, 0) != 0) {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
  }
}

pid_t start_with(const std::string& dir, int input, int output) {
  std::vector<std::string> arguments = child_arguments("", {});
  std::vector<std::string> environment = child_environment({});
  std::vector<char*> argv = c_string_vector(arguments);
  std::vector<char*> envp = c_string_vector(environment);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The copies must be made before reset_child_process, which closes input and output themselves
    // when they are above 2.
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      _exit(127);
    }
    reset_child_process();
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

void ensure_standard_descriptors() {
  static const bool done = [] {
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) == -1) {
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
          dup2(opened, fd);
          close(opened);
        }
      }
    }
    return true;
  }();
  (void)done;
}

int remaining_ms(Clock::time_point deadline) {
  // The cast cuts off fractions, so with 0.9 ms left the result is 0 and callers take the deadline
  // as reached.
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// An exit with code 2 gives 2, and a death by SIGKILL (9) gives 128 + 9 = 137; a status that is
// neither, such as a stop, gives -1.
int decode_wait_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

RunResult run_in(const std::string& dir, std::vector<std::string> args, const std::string& input,
                 EnvList env) {
  RunOptions options;
  options.dir = dir;
  options.args = std::move(args);
  options.input = input;
  options.env = std::move(env);
  return run_redirected(options);
}

RunResult run_redirected(const RunOptions& options) {
  ignore_sigpipe_once();
  ensure_standard_descriptors();
  RunResult result;

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = "run_redirected: pipe failed";
    return result;
  }
  int stdout_file = -1;
  if (!options.stdout_path.empty()) {
    stdout_file = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stdout_file < 0) {
      result.err = "run_redirected: cannot open " + options.stdout_path;
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        close(fd);
      return result;
    }
  }

  std::vector<std::string> args = child_arguments(options.program, options.args);
  std::vector<std::string> env = child_environment(options.env);
  std::vector<char*> argv = c_string_vector(args);
  std::vector<char*> envp = c_string_vector(env);
  const char* dir = options.dir.c_str();
  const std::vector<int>& closed = options.closed_descriptors;

  pid_t pid = fork();
  if (pid == 0) {
    // Parent and child both call setpgid because either may run first: the group has to exist
    // before the program starts and before the parent may need to kill it.
    setpgid(0, 0);
    // dup2 makes copies without close-on-exec, so they survive execve. The originals go in
    // reset_child_process; a write end of its own input left open would keep the child from ever
    // reading end of file.
    dup2(in_pipe[0], 0);
    dup2(stdout_file >= 0 ? stdout_file : out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    reset_child_process();
    for (const int fd : closed) close(fd);
    if (chdir(dir) != 0) child_fail("chdir");
    execve(argv[0], argv.data(), envp.data());
    child_fail(argv[0]);
  }
  if (pid > 0) setpgid(pid, pid);  // so that a kill reaches the whole group at once

  int to_child = in_pipe[1], from_out = out_pipe[0], from_err = err_pipe[0];
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (stdout_file >= 0) close(stdout_file);
  if (pid < 0) {
    close_fd(to_child);
    close_fd(from_out);
    close_fd(from_err);
    result.err = "run_redirected: fork failed";
    return result;
  }
  set_nonblocking(to_child);
  set_nonblocking(from_out);
  set_nonblocking(from_err);

  const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
  std::size_t written = 0;
  if (options.input.empty()) close_fd(to_child);

  auto kill_child = [&] {
    // The negative pid reaches the whole group, so processes the child started in it die too; the
    // second call covers the child itself should the group not exist.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    result.timed_out = true;
  };

  while (from_out >= 0 || from_err >= 0) {
    int wait_ms = remaining_ms(deadline);
    if (wait_ms == 0) {
      kill_child();
      break;
    }
    pollfd fds[3];
    int count = 0;
    if (to_child >= 0) fds[count++] = {to_child, POLLOUT, 0};
    if (from_out >= 0) fds[count++] = {from_out, POLLIN, 0};
    if (from_err >= 0) fds[count++] = {from_err, POLLIN, 0};
    int ready = poll(fds, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < count; ++i) {
      // Any event counts, not just the one asked for: a writer that has closed may show as POLLHUP
      // alone, and the read in drain then finds the end of file.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == to_child) {
        ssize_t n = write(to_child, options.input.data() + written, options.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // A child that closes its input early gives EPIPE, which ends the feeding without failing
        // the run. EAGAIN just means a full pipe, and the next round goes on from written.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size())
          close_fd(to_child);
      } else if (fds[i].fd == from_out) {
        if (!drain(from_out, result.out)) close_fd(from_out);
        keep_tail(result.out, options.out_tail_limit);
      } else if (fds[i].fd == from_err) {
        if (!drain(from_err, result.err)) close_fd(from_err);
      }
    }
  }

  // Both outputs are closed (or the time is up); the child may still be running.
  int wait_status = 0;
  for (;;) {
    // After a kill the wait may block, since SIGKILL ends the child. Until then it looks every 2
    // ms, so that the deadline still holds for a child that has closed its outputs but runs on.
    pid_t done = waitpid(pid, &wait_status, result.timed_out ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      wait_status = -1;
      break;
    }
    if (!result.timed_out) {
      if (remaining_ms(deadline) == 0) {
        kill_child();
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
  }
  if (from_out >= 0) drain(from_out, result.out);
  // keep_tail lets the text stand at up to just under twice the limit (199 bytes for a limit of
  // 100), so the exact cut is made here, after the last read.
  if (options.out_tail_limit != 0 && result.out.size() > options.out_tail_limit) {
    result.out.erase(0, result.out.size() - options.out_tail_limit);
  }
  if (from_err >= 0) drain(from_err, result.err);
  close_fd(to_child);
  close_fd(from_out);
  close_fd(from_err);
  result.status = wait_status == -1 ? -1 : decode_wait_status(wait_status);
  return result;
}

}  // namespace plixen::test
