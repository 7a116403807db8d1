#include "guards/emergency_guards.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "posix/process_tree.h"

namespace plixen {
namespace {

// Other terminal devices set raw for the run (a serial printer), put back
// together with the keyboard. A slot is in use while its fd is not -1; the
// modes are complete before the fd is published.
struct GuardedPort {
  volatile std::sig_atomic_t fd = -1;
  struct termios modes{};
};
GuardedPort guarded_ports[4];

// The helper process to kill with what it started when a signal ends the
// program; 0 for none. With `guard_every_child`, every child of ours goes.
volatile std::sig_atomic_t guarded_child = 0;
volatile std::sig_atomic_t guard_every_child = 0;

// Where standard input's offset goes back to; -1 for nowhere.
std::atomic<off_t> guarded_input_offset{-1};
static_assert(std::atomic<off_t>::is_always_lock_free);

// The keyboard's modes from before the run, while it is raw.
bool keyboard_noted = false;
struct termios keyboard_modes{};

void restore_input_offset() {
  const off_t at = guarded_input_offset.load(std::memory_order_relaxed);
  if (at >= 0) {
    ::lseek(STDIN_FILENO, at, SEEK_SET);
  }
}

void restore_guarded_ports() {
  for (const GuardedPort& port : guarded_ports) {
    const int fd = port.fd;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (fd >= 0) {
      ::tcsetattr(fd, TCSANOW, &port.modes);
    }
  }
}

// The terminal behind a descriptor, also one opened as /dev/tty, whose own
// device number is not the terminal's.
bool terminal_device(int fd, dev_t* device) {
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGDEV, &number) == 0) {
    *device = static_cast<dev_t>(number);
    return true;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    return false;
  }
  *device = info.st_rdev;
  return true;
}

}  // namespace

void guard_device_modes(int fd, const struct termios& modes) {
  GuardedPort* free_slot = nullptr;
  for (GuardedPort& port : guarded_ports) {
    if (port.fd == fd) {
      free_slot = &port;
      break;
    }
    if (port.fd < 0 && free_slot == nullptr) {
      free_slot = &port;
    }
  }
  if (free_slot == nullptr) {
    return;
  }
  // Out of use while its modes change, published once they are whole.
  free_slot->fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free_slot->modes = modes;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  free_slot->fd = fd;
}

void release_device_modes(int fd) {
  for (GuardedPort& port : guarded_ports) {
    if (port.fd == fd) {
      port.fd = -1;
    }
  }
}

void note_keyboard_modes(const struct termios& modes) {
  keyboard_modes = modes;
  keyboard_noted = true;
}

void forget_keyboard_modes() { keyboard_noted = false; }

bool keyboard_modes_before_start(int fd, struct termios* modes) {
  dev_t device = 0;
  dev_t keyboard = 0;
  if (!keyboard_noted || ::isatty(fd) != 1 || !terminal_device(fd, &device) ||
      !terminal_device(STDIN_FILENO, &keyboard) || device != keyboard) {
    return false;
  }
  *modes = keyboard_modes;
  return true;
}

void guard_child_process(pid_t pid, ChildGuard scope) {
  // The scope goes first: a signal in between finds a guard no narrower
  // than either.
  guard_every_child = scope == ChildGuard::every_child ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded_child = pid;
}

void release_child_process(pid_t pid) {
  if (guarded_child == pid) {
    guarded_child = 0;
  }
}

void guard_input_offset(off_t taken_to) {
  guarded_input_offset.store(taken_to, std::memory_order_relaxed);
}

void kill_guarded_children() {
  const pid_t child = guarded_child;
  if (child > 0) {
    if (guard_every_child != 0) {
      kill_every_child();
    } else {
      kill_process_tree(child);
    }
  }
}

void restore_guarded_state() {
  restore_guarded_ports();
  restore_input_offset();
}

void release_guards_at_end() {
  restore_guarded_state();
  guarded_input_offset.store(-1, std::memory_order_relaxed);
}

}  // namespace plixen
