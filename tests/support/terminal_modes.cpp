/*
 * Judges termios values the caller has already fetched, either against a fixed idea of raw or
 * against each other, without touching a terminal.
 */
#include "support/terminal_modes.h"

#include <cstring>

namespace plixen::test {

bool is_raw(const termios& modes) {
  // Output flags are not looked at, so modes count as raw with OPOST on or off.
  return (modes.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
         (modes.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT)) == 0 &&
         modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace plixen::test
