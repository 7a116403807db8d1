#include "console/console_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

#include "console/terminal_owner.h"
#include "guards/emergency_guards.h"

namespace plixen {

Millis monotonic_ms() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

KeyboardInput::KeyboardInput(Millis esc_delay, const OutputKind& output)
    : decoder_(esc_delay), watch_output_(output.pipe || output.other_terminal) {}

// Keys typed ahead go out at once: without drawing the screen (it is drawn
// once none is left, before the caller waits) and without reading the clock
// (with nothing pending there is no pause to judge). Per key, either cost
// more than the key itself, and a long unbracketed paste is a key per byte.
// With a sequence half read, its rest may be waiting: it is read before the
// pause is judged.
KeyRead KeyboardInput::key_there() {
  if (decoded_) {
    return {std::exchange(decoded_, Key())};
  }
  if (!decoder_.deadline()) {
    return {decoder_.next(Millis{0})};
  }
  return {};
}

KeyRead KeyboardInput::read_key() {
  const bool ended = !read_keyboard();
  return {decoder_.next(monotonic_ms()), ended ? InputEvent::ended : InputEvent::none};
}

InputEvent KeyboardInput::wait_for_key() {
  if (decoded_) {
    return InputEvent::none;
  }
  const Millis now = monotonic_ms();
  decoded_ = decoder_.next(now);
  if (decoded_) {
    return InputEvent::none;
  }
  int timeout = -1;
  if (const auto deadline = decoder_.deadline()) {
    timeout = static_cast<int>(std::clamp<Millis>(*deadline - now, 0, INT_MAX));
  }
  // A resume or a resize just returns; the caller polls again and repaints.
  if (wait_for_input_or_news(true, timeout, watch_output_) == WaitEnd::output_gone) {
    return InputEvent::output_gone;
  }
  return InputEvent::none;
}

void KeyboardInput::discard_typeahead() {
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  decoded_ = Key();
}

// Takes whatever the keyboard has sent, without waiting; false once it has
// gone. The descriptor stays blocking (it is shared with the shell): poll
// says when a read cannot block.
bool KeyboardInput::read_keyboard() {
  for (;;) {
    struct pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return true;
    }
    unsigned char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      const Millis now = monotonic_ms();
      for (ssize_t i = 0; i < n; ++i) {
        decoder_.feed(bytes[i], now);
      }
      if (static_cast<std::size_t>(n) < sizeof bytes) {
        return true;
      }
      continue;
    }
    // An interrupted read leaves the rest to the next poll; end of file, or
    // EIO once the terminal has gone, is the end of the keys.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
  }
}

RedirectedInput::RedirectedInput(const OutputKind& output) : output_(output) {
  struct stat input{};
  regular_ = ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode);
}

// A key already there is taken without a wait, and without writing out
// what is held; one that is not yet there is waited for in read_key. A
// terminal is shown everything before each key anyway, and a regular file
// never makes a read wait.
KeyRead RedirectedInput::key_there() {
  if (output_.terminal || regular_) {
    return {};
  }
  unsigned char byte = 0;
  const ssize_t n = read_byte_if_there(byte);
  if (n == 1) {
    return {Key::character(byte)};
  }
  if (n == 0) {
    return {Key(), InputEvent::ended};
  }
  return {};
}

// One byte of standard input if it can be read without waiting: 1, 0 at
// the end of the input, -1 when it would wait or the system cannot tell
// (then the caller waits in the ordinary way, which also reports errors).
ssize_t RedirectedInput::read_byte_if_there(unsigned char& byte) {
  const iovec one{&byte, 1};
  ssize_t n;
  do {
    n = ::preadv2(STDIN_FILENO, &one, 1, -1, RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : n;
}

// A terminal shows what was written before each key is waited for. A file
// or a pipe only needs it before a wait that would block: whoever sends the
// keys may be waiting to read it first. Keys already there (a regular file
// of keys never blocks) are taken with the output still held, so a long
// redirected listing goes out in whole pieces.
bool RedirectedInput::must_show_before_read() {
  if (output_.terminal) {
    return true;
  }
  if (regular_) {
    return false;
  }
  struct pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) != 1;
}

// One byte per read from anything but a regular file, so nothing past the
// key taken is consumed from a shared input. With the screen on a terminal
// the wait is in ppoll, so a resume or a resize repaints while no key
// comes; with nothing to repaint the read itself waits.
KeyRead RedirectedInput::read_key() {
  if (regular_ && !output_.screen) {
    return read_ahead_key();
  }
  // A pipe's reader that goes away while we wait is told only by poll. A
  // regular file of keys never makes the read wait.
  bool wait_first = std::exchange(wait_on_, false) || output_.screen || (output_.pipe && !regular_);
  for (;;) {
    if (wait_first) {
      const WaitEnd woken = wait_for_input_or_news(true, -1, output_.pipe);
      if (woken == WaitEnd::output_gone) {
        return {Key(), InputEvent::output_gone};
      }
      if (woken == WaitEnd::other) {
        wait_on_ = true;
        return {Key(), InputEvent::repaint};
      }
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      return {Key::character(byte)};
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left standard input non-blocking: wait for it in ppoll
      // rather than spin on the read.
      wait_first = true;
      continue;
    }
    return {Key(), InputEvent::ended};
  }
}

// A regular file of keys never makes a read wait, so it is read a block at
// a time with pread, which leaves the file's offset alone: that is put back
// just past the last key taken when the program ends, however it ends (a
// byte a read cost a system call per page of a long listing).
KeyRead RedirectedInput::read_ahead_key() {
  if (ahead_next_ == ahead_size_) {
    if (taken_to_ < 0) {
      taken_to_ = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
      if (taken_to_ < 0) {
        regular_ = false;  // cannot tell where the keys are: a byte a read
        return read_key();
      }
      guard_input_offset(taken_to_);
    }
    ssize_t n;
    do {
      n = ::pread(STDIN_FILENO, ahead_.data(), ahead_.size(), taken_to_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      return {Key(), InputEvent::ended};
    }
    ahead_size_ = static_cast<std::size_t>(n);
    ahead_next_ = 0;
  }
  const unsigned char byte = ahead_[ahead_next_++];
  guard_input_offset(++taken_to_);
  return {Key::character(byte)};
}

}  // namespace plixen
