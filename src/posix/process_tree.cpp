#include "posix/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>

namespace plixen {
namespace {

// A tree deeper than this is not a print command's; the limit keeps the
// stack of a signal handler small.
constexpr int deepest = 16;

// "/proc/<pid>/task/<tid>/children" and its parts, without allocating.
struct Path {
  char text[64];
  std::size_t size = 0;

  void add(const char* part) {
    while (*part != '\0' && size + 1 < sizeof text) text[size++] = *part++;
    text[size] = '\0';
  }
  void add(long number) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && n < static_cast<int>(sizeof digits));
    while (n > 0 && size + 1 < sizeof text) text[size++] = digits[--n];
    text[size] = '\0';
  }
};

int open_retrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void kill_below(pid_t pid, int depth);

// The children one thread started, as the kernel lists them: numbers
// separated by blanks, read in pieces and taken as they complete.
void kill_children_of_thread(pid_t pid, long tid, int depth) {
  Path path;
  path.add("/proc/");
  path.add(static_cast<long>(pid));
  path.add("/task/");
  path.add(tid);
  path.add("/children");
  const int fd = open_retrying(path.text, O_RDONLY);
  if (fd < 0) return;
  long child = 0;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        child = child * 10 + (buffer[i] - '0');
      } else if (child > 0) {
        kill_below(static_cast<pid_t>(child), depth + 1);
        child = 0;
      }
    }
  }
  ::close(fd);
  if (child > 0) kill_below(static_cast<pid_t>(child), depth + 1);
}

// A child forked by any thread is on that thread's list only.
void kill_children(pid_t pid, int depth) {
  Path path;
  path.add("/proc/");
  path.add(static_cast<long>(pid));
  path.add("/task");
  const int fd = open_retrying(path.text, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  alignas(dirent64) char entries[1024];
  for (;;) {
    const ssize_t n = ::getdents64(fd, entries, sizeof entries);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      long tid = 0;
      const char* name = entry->d_name;
      for (; *name >= '0' && *name <= '9'; ++name) tid = tid * 10 + (*name - '0');
      if (*name == '\0' && tid > 0) kill_children_of_thread(pid, tid, depth);
    }
  }
  ::close(fd);
}

void kill_below(pid_t pid, int depth) {
  ::kill(pid, SIGSTOP);
  if (depth < deepest) kill_children(pid, depth);
  ::kill(pid, SIGKILL);
}

}  // namespace

void kill_process_tree(pid_t pid) {
  if (pid > 0) kill_below(pid, 0);
}

}  // namespace plixen
