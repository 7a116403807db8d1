/*
 * Runs a file system server as a child process and tells whether its mount is in place by
 * comparing the folder's device number with the one noted beforehand. The constructor starts the
 * server and waits; stop, also called by the destructor, ends and reaps it.
 */
#include "support/failing_disk.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/run_program.h"

namespace plixen::test {

FailingDisk::FailingDisk(const std::string& server, const std::string& source,
                         const std::string& mount, long long fail_from, bool close_fails)
    : mount_(mount) {
  struct stat before{};
  if (::stat(mount.c_str(), &before) != 0) {
    return;
  }
  folder_device_ = before.st_dev;
  const std::string from = std::to_string(fail_from);
  server_ = ::fork();
  if (server_ == 0) {
    reset_child_process();
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(server.c_str(), server.c_str(), source.c_str(), from.c_str(), mount.c_str(),
            close_fails ? "close" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (server_ < 0) {
    return;
  }
  // Up to 500 tries 10 ms apart, about five seconds. After a time-out server_ is still set, so
  // stop ends the child.
  for (int i = 0; i < 500 && !mounted_; ++i) {
    struct stat now{};
    mounted_ = ::stat(mount.c_str(), &now) == 0 && now.st_dev != folder_device_;
    if (mounted_) {
      break;
    }
    int status = 0;
    if (::waitpid(server_, &status, WNOHANG) == server_) {
      // The child is already reaped, so stop must not signal this process number.
      server_ = -1;  // it gave up: no FUSE here
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FailingDisk::~FailingDisk() { stop(); }

// Can be called again: server_ is cleared after the first time, and only the device comparison is
// repeated.
bool FailingDisk::stop() {
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
  }
  struct stat after{};
  return ::stat(mount_.c_str(), &after) == 0 && after.st_dev == folder_device_;
}

}  // namespace plixen::test
