// A printer device that does what a test says and notes what it was asked,
// for the printer channel and the pages printed through it. Time passes
// only when the channel waits.
#pragma once

#include <gtest/gtest.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "printer/printer_device.h"

namespace plixen::test {

// Not a real descriptor: open hands it out, and write and close expect it back.
constexpr int device_fd = 7;
// In the printer status byte these bits are set when the printer is not busy, is selected and
// reports no error.
constexpr int ready_status = LP_PBUSY | LP_PSELECD | LP_PERRORP;

// A test sets the first group of fields and reads the second afterwards. Most methods note
// themselves in `calls` before deciding whether to fail, so refused calls show there too.
class FakeDevice final : public PrinterDevice {
 public:
  // What the path is.
  mode_t mode = S_IFCHR | 0660;
  // Reported by fstat, apart from `mode`, so a test can have the path turn into something else
  // between stat and open.
  mode_t mode_after_open = S_IFCHR | 0660;
  dev_t rdev = makedev(1, 3);
  bool tty = false;
  int stat_error = 0;
  int open_error = 0;
  int tcgetattr_error = 0;
  int tcsetattr_error = 0;
  int lp_flags = 0;
  int status = ready_status;
  // Fails the status request only; LPGETFLAGS still succeeds.
  int status_error = 0;
  // Answers to the writes in turn: 0 takes the byte, -1 returns 0, any
  // other value fails with that errno. When they run out, `then` answers.
  std::deque<int> answers;
  int then = 0;
  short poll_revents = 0;  // 0: no room until the poll's time-out

  // What happened.
  std::vector<std::string> calls;
  std::string path_seen;
  int open_flags = 0;
  std::string written;
  int writes = 0;
  std::vector<int> poll_timeouts;
  std::vector<std::chrono::milliseconds> pauses;
  // Takes the argument of every ioctl_set call, whatever the request.
  std::vector<int> abort_args;
  termios modes_set{};
  int closes = 0;
  Clock::time_point clock{};

  int stat(const char* path, struct stat* info) override {
    calls.push_back("stat");
    path_seen = path;
    if (stat_error != 0) return refuse(stat_error);
    *info = {};
    info->st_mode = mode;
    info->st_rdev = rdev;
    return 0;
  }
  int open(const char*, int flags) override {
    calls.push_back("open");
    open_flags = flags;
    if (open_error != 0) return refuse(open_error);
    return device_fd;
  }
  int fstat(int, struct stat* info) override {
    calls.push_back("fstat");
    *info = {};
    info->st_mode = mode_after_open;
    info->st_rdev = rdev;
    return 0;
  }
  bool isatty(int) override { return tty; }
  int tcgetattr(int, termios* modes) override {
    calls.push_back("tcgetattr");
    if (tcgetattr_error != 0) return refuse(tcgetattr_error);
    *modes = {};
    // These modes are far from raw: output processing, line editing, echo, seven data bits and
    // parity are on. A caller that passes them back unaltered shows it in modes_set.
    modes->c_oflag = OPOST | ONLCR;
    modes->c_iflag = ICRNL | IXON;
    modes->c_lflag = ICANON | ECHO | ISIG;
    modes->c_cflag = CS7 | PARENB;
    return 0;
  }
  int tcsetattr(int, int when, const termios* modes) override {
    calls.push_back(when == TCSANOW ? "tcsetattr now" : "tcsetattr later");
    if (tcsetattr_error != 0) return refuse(tcsetattr_error);
    // Reached only on success, so a refused call leaves modes_set as it was.
    modes_set = *modes;
    return 0;
  }
  int ioctl_get(int, unsigned long request, int* value) override {
    if (request == LPGETFLAGS) {
      calls.push_back("LPGETFLAGS");
      *value = lp_flags;
      return 0;
    }
    calls.push_back(request == LPGETSTATUS ? "LPGETSTATUS" : "ioctl?");
    if (status_error != 0) return refuse(status_error);
    *value = status;
    return 0;
  }
  int ioctl_set(int, unsigned long request, int value) override {
    calls.push_back(request == LPABORT ? "LPABORT" : "ioctl?");
    abort_args.push_back(value);
    return 0;
  }
  ssize_t write(int fd, const void* bytes, std::size_t count) override {
    // A run of writes makes one entry while `writes` counts each: three writes, a poll and a write
    // give "write", "poll", "write" and a count of 4.
    if (calls.empty() || calls.back() != "write") calls.push_back("write");
    ++writes;
    EXPECT_EQ(fd, device_fd);
    EXPECT_EQ(count, 1u) << "one byte per write request";
    // With answers {EAGAIN, 0} and `then` at 0, the first write fails with EAGAIN, the second
    // takes its byte, and so does every later one.
    int answer = then;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    // Nothing is added to `written` and errno is left alone, but the attempt has been counted.
    if (answer == -1) return 0;
    if (answer != 0) return refuse(answer);
    written.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  }
  // With poll_revents set it returns at once and the clock stands still. Otherwise the whole
  // time-out passes on the fake clock, so a test of long waits takes no real time.
  int poll(pollfd* fds, nfds_t, int timeout_ms) override {
    calls.push_back("poll");
    poll_timeouts.push_back(timeout_ms);
    EXPECT_EQ(fds[0].events, POLLOUT);
    fds[0].revents = poll_revents;
    if (poll_revents != 0) return 1;
    clock += std::chrono::milliseconds{timeout_ms};
    return 0;
  }
  void sleep_for(std::chrono::milliseconds pause) override {
    calls.push_back("sleep");
    pauses.push_back(pause);
    clock += pause;
  }
  int close(int fd) override {
    calls.push_back("close");
    EXPECT_EQ(fd, device_fd);
    ++closes;
    return 0;
  }
  Clock::time_point now() override { return clock; }

  void be_lp() { rdev = makedev(6, 0); }
  void be_usblp() { rdev = makedev(180, 0); }
  // Sets the device number and the isatty answer together; be_lp and be_usblp change only the
  // number.
  void be_tty() {
    rdev = makedev(136, 4);
    tty = true;
  }

 private:
  // Fails the way a system call does, with errno set and -1 returned.
  static int refuse(int error) {
    errno = error;
    return -1;
  }
};

}  // namespace plixen::test
