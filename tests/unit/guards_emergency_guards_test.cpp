#include "guards/emergency_guards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace plixen {
namespace {

// The undo a signal handler makes, called here directly: a guarded
// device gets the modes it was guarded with back until it is released,
// and the undo leaves it guarded, as a stop is followed by a resume.
TEST(EmergencyGuardsTest, GuardedDeviceModesGoBackUntilReleased) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int line = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(line, &before), 0);
  ASSERT_NE(before.c_lflag & ECHO, 0U);
  termios raw = before;
  cfmakeraw(&raw);

  guard_device_modes(line, before);
  ASSERT_EQ(::tcsetattr(line, TCSANOW, &raw), 0);
  for (int undo = 0; undo < 2; ++undo) {
    restore_guarded_state();
    termios now{};
    ASSERT_EQ(::tcgetattr(line, &now), 0);
    EXPECT_NE(now.c_lflag & ECHO, 0U) << "undo " << undo;
    ASSERT_EQ(::tcsetattr(line, TCSANOW, &raw), 0);
  }

  release_device_modes(line);
  restore_guarded_state();
  termios after{};
  ASSERT_EQ(::tcgetattr(line, &after), 0);
  EXPECT_EQ(after.c_lflag & ECHO, 0U) << "released, yet put back";
  ::close(line);
  ::close(master);
}

// Standard input's offset goes back to just past the last key taken, on
// every undo; the end puts it back once more and stops guarding it.
TEST(EmergencyGuardsTest, InputOffsetGoesBackUntilTheEnd) {
  std::FILE* keys = std::tmpfile();
  ASSERT_NE(keys, nullptr);
  ASSERT_GE(std::fputs("0123456789", keys), 0);
  ASSERT_EQ(std::fflush(keys), 0);
  const int saved_stdin = ::dup(STDIN_FILENO);
  ASSERT_GE(saved_stdin, 0);
  ASSERT_EQ(::dup2(::fileno(keys), STDIN_FILENO), STDIN_FILENO);

  guard_input_offset(3);
  ASSERT_EQ(::lseek(STDIN_FILENO, 9, SEEK_SET), 9);
  restore_guarded_state();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 3);

  guard_input_offset(4);
  ASSERT_EQ(::lseek(STDIN_FILENO, 9, SEEK_SET), 9);
  release_guards_at_end();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 4);

  ASSERT_EQ(::lseek(STDIN_FILENO, 7, SEEK_SET), 7);
  restore_guarded_state();
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 7) << "no longer guarded";

  ASSERT_EQ(::dup2(saved_stdin, STDIN_FILENO), STDIN_FILENO);
  ::close(saved_stdin);
  std::fclose(keys);
}

}  // namespace
}  // namespace plixen
