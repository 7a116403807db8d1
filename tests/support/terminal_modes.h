// The line discipline's modes as a program under test leaves them.
#pragma once

#include <termios.h>

namespace plixen::test {

// Raw as a full-screen program takes the keyboard: no echo, no lines, no
// signal or flow-control keys, no input translation, reads of one byte.
bool is_raw(const termios& modes);

// Whether two sets of modes are the same in every flag, control character
// and speed: the modes a program gives back against those it found.
bool same_modes(const termios& a, const termios& b);

}  // namespace plixen::test
