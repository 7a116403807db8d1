// The listing inside tmux, driven with tmux's own key names, so that what a
// terminal multiplexer sends and shows is covered by a real one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/run_program.h"

namespace plixen::test {
namespace {

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool have_tmux() { return ::access("/usr/bin/tmux", X_OK) == 0; }

class Tmux {
 public:
  // `before`: a shell command run in the pane before plixen starts.
  explicit Tmux(const Board& board, const std::string& before = "")
      // The server's socket in the board's folder, which goes with it: a
      // socket named with -L stays behind in /tmp/tmux-UID/ after the
      // server is gone.
      : socket_(board.path("tmux-socket")) {
    const std::string command = before + "cd '" + board.dir() + "' && NO_COLOR= '" +
                                std::string(PLIXEN_BINARY) + "'; echo $? > '" +
                                board.path("status") + "'; sleep 60";
    run({"-f", "/dev/null", "new-session", "-d", "-s", "t", "-x", "80", "-y", "25", command});
  }
  ~Tmux() { run({"kill-server"}); }

  std::string pane(bool with_colours = false) {
    std::vector<std::string> args = {"capture-pane", "-p", "-t", "t"};
    if (with_colours) args.push_back("-e");
    return run(args).out;
  }
  // The pane's history, then what it shows.
  std::string history() { return run({"capture-pane", "-p", "-S", "-", "-t", "t"}).out; }
  std::string row(int n, bool with_colours = false) {
    const std::string all = pane(with_colours);
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
      start = all.find('\n', start);
      if (start == std::string::npos) return "";
      ++start;
    }
    return all.substr(start, all.find('\n', start) - start);
  }
  bool wait_for(int n, const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (row(n).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  void keys(const std::string& key_name) { run({"send-keys", "-t", "t", key_name}); }

 private:
  RunResult run(std::vector<std::string> args) {
    RunOptions options;
    options.program = "/usr/bin/tmux";
    args.insert(args.begin(), {"-S", socket_});
    options.args = args;
    return run_redirected(options);
  }
  std::string socket_;
};

TEST(TmuxTest, ListsPagesAndTakesTmuxKeys) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Board board;
  const auto conferences = numbered_conferences(45);
  board.write_board(conferences);
  Tmux tmux(board);

  ASSERT_TRUE(tmux.wait_for(24, "Top Of List: Any key to continue"));
  EXPECT_EQ(tmux.row(1), header);
  EXPECT_EQ(tmux.row(3), trimmed(expected_row(conferences[0])));  // tmux drops trailing blanks
  // The QWK column in light green, the type in yellow: bright SGR colours.
  EXPECT_NE(tmux.row(3, true).find("\x1b[92m"), std::string::npos) << tmux.row(3, true);
  EXPECT_NE(tmux.row(3, true).find("\x1b[93m"), std::string::npos);

  tmux.keys("NPage");
  ASSERT_TRUE(tmux.wait_for(3, conferences[20].long_name));
  EXPECT_NE(tmux.row(24, true).find("\x1b[5m"), std::string::npos) << "PgUp blinks";
  tmux.keys("PPage");
  ASSERT_TRUE(tmux.wait_for(3, conferences[0].long_name));
  tmux.keys("F1");
  ASSERT_TRUE(tmux.wait_for(3, conferences[20].long_name));
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for(1, "PLIXEN v5.52a"));
  EXPECT_EQ(tmux.row(2), "Conference lister for the board's operator");

  std::string status;
  for (int i = 0; i < 200 && status.empty(); ++i) {
    std::ifstream in(board.path("status"));
    std::getline(in, status);
    if (status.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_EQ(status, "0");
}

// What the terminal showed before plixen started stays in its history,
// every line of it in order, and the listing is drawn below it as ever.
TEST(TmuxTest, KeepsWhatTheTerminalShowedInItsHistory) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
  Board board;
  board.write_board(numbered_conferences(45));
  Tmux tmux(board, "seq -f line%g 1 40; ");

  ASSERT_TRUE(tmux.wait_for(24, "Top Of List: Any key to continue"));
  EXPECT_EQ(tmux.row(1), header);
  std::string before;
  for (int i = 1; i <= 40; ++i) before += "line" + std::to_string(i) + "\n";
  const std::string history = tmux.history();
  EXPECT_EQ(history.substr(0, before.size()), before) << history;
  EXPECT_NE(history.find(header, before.size()), std::string::npos) << history;
}

}  // namespace
}  // namespace plixen::test
