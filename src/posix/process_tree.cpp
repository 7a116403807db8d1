#include "posix/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>

namespace plixen {
namespace {

// How far one walk goes down. A process this deep is stopped and killed
// without its children being looked up: they are the caller's once it has
// died (keep_orphans), and the next pass walks them from the top. The
// limit keeps a signal handler's stack small.
constexpr int deepest = 128;

// Passes come until one finds nothing alive; a process that will not die
// (held in the kernel) ends them after this long.
constexpr long passes_limit_ms = 2000;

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

// The children one thread started, as the kernel lists them: numbers
// separated by blanks, read in pieces and taken as they complete.
template <typename Each>
void for_each_child_of_thread(pid_t pid, long tid, Each each) {
  Path path;
  path.add("/proc/");
  path.add(static_cast<long>(pid));
  path.add("/task/");
  path.add(tid);
  path.add("/children");
  const int fd = open_retrying(path.text, O_RDONLY);
  if (fd < 0) return;
  long child = 0;
  char buffer[128];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] >= '0' && buffer[i] <= '9') {
        child = child * 10 + (buffer[i] - '0');
      } else if (child > 0) {
        each(static_cast<pid_t>(child));
        child = 0;
      }
    }
  }
  ::close(fd);
  if (child > 0) each(static_cast<pid_t>(child));
}

// A child forked by any thread is on that thread's list only.
template <typename Each>
void for_each_child(pid_t pid, Each each) {
  Path path;
  path.add("/proc/");
  path.add(static_cast<long>(pid));
  path.add("/task");
  const int fd = open_retrying(path.text, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  alignas(dirent64) char entries[512];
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
      if (*name == '\0' && tid > 0) for_each_child_of_thread(pid, tid, each);
    }
  }
  ::close(fd);
}

}  // namespace

bool has_ended(pid_t pid) {
  Path path;
  path.add("/proc/");
  path.add(static_cast<long>(pid));
  path.add("/stat");
  const int fd = open_retrying(path.text, O_RDONLY);
  if (fd < 0) return true;
  char stat[512];
  ssize_t n = 0;
  do {
    n = ::read(fd, stat, sizeof stat);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // "pid (name) state ...": the name may hold blanks and parentheses.
  ssize_t paren = n - 1;
  while (paren >= 0 && stat[paren] != ')') --paren;
  if (paren < 0 || paren + 2 >= n) return true;
  return stat[paren + 2] == 'Z' || stat[paren + 2] == 'X';
}

namespace {

// Whether it found anything alive, `pid` or below: a process killed a
// moment ago counts until it has died, as a child it forked just before
// its stop may only show on a list then.
bool kill_below(pid_t pid, int depth) {
  bool alive = !has_ended(pid) && ::kill(pid, SIGSTOP) == 0;
  if (depth < deepest) {
    for_each_child(pid, [&](pid_t child) {
      if (kill_below(child, depth + 1)) alive = true;
    });
  }
  ::kill(pid, SIGKILL);
  return alive;
}

long milliseconds_since(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Runs `pass` until it finds nothing alive. The first passes come at once;
// later ones wait a moment for the killed to die.
template <typename Pass>
void until_nothing_alive(Pass pass) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (int round = 0; pass(); ++round) {
    if (milliseconds_since(start) >= passes_limit_ms) return;
    if (round >= 2) {
      const timespec pause{0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
  }
}

}  // namespace

bool keep_orphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

void kill_process_tree(pid_t pid) {
  if (pid <= 0) return;
  until_nothing_alive([pid] { return kill_below(pid, 0); });
}

void kill_every_child() {
  const pid_t self = ::getpid();
  until_nothing_alive([self] {
    bool alive = false;
    for_each_child(self, [&](pid_t child) {
      if (kill_below(child, 0)) alive = true;
    });
    return alive;
  });
}

void reap_children_except(pid_t keep) {
  for_each_child(::getpid(), [keep](pid_t child) {
    if (child == keep) return;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) < 0 && errno == EINTR) {
    }
  });
}

}  // namespace plixen
