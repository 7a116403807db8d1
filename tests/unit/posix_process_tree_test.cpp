#include "posix/process_tree.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace plixen {
namespace {

// A child left unreaped after it ends is a zombie: ended, though its pid is
// still there; one that is only stopped has not ended. A kill of a tree
// that took a zombie for alive would wait out its time limit on every
// killed print.
TEST(ProcessTreeTest, AZombieHasEndedAndAStoppedChildHasNot) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  EXPECT_FALSE(has_ended(child)) << "stopped";

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  // Waited for without reaping: the child stays a zombie until reaped below.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_TRUE(has_ended(child)) << "a zombie";

  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(has_ended(child)) << "reaped and gone";
}

}  // namespace
}  // namespace plixen
