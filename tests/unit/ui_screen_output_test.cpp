// Listing lines on a console whose standard output is not a terminal: the
// pieces of a line are gathered and written at its end. The console owns
// descriptors 0 and 1, so the case runs in a child process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "ui/screen_pager.h"

namespace plixen {
namespace {

// Pieces that fit, one longer than any line, and more after it: every byte
// once, in order, with the line ends where they were.
TEST(ScreenOutputTest, GatheredPiecesKeepTheirOrderAroundAnOversizedOne) {
  const std::string oversized(300, 'x');
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    const int null_input = ::open("/dev/null", O_RDONLY);
    ::dup2(null_input, STDIN_FILENO);
    TextConsole& console = TextConsole::instance();
    console.start(nullptr);
    ScreenOutput screen(console);
    screen.piece(1, "ab");
    screen.piece(-1, "c\rd");
    screen.piece(2, oversized);
    screen.piece(3, "ef");
    screen.end_line();
    screen.end_line();
    screen.piece(4, "gh");
    screen.end_line();
    console.restore();
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  ::close(out[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(got, "abc\r\nd" + oversized + "ef\r\n\r\ngh\r\n");
}

}  // namespace
}  // namespace plixen
