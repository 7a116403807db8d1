// A 9600-baud link: plixen against `less -R` on an 80x25 pseudo-terminal
// whose speed is set to 9600 baud, with what the program writes passed on
// at 960 bytes a second, in order, each byte as soon as the link is free.
// The link is worked out from when each byte left the program rather than
// slept through, so a run takes only the program's own time. Figures, for
// xterm-256color, screen and tmux-256color: from fork to the first prompt's
// last word across the link (the first page shown), and from the key that
// turns the page to the next prompt's (a flip: Enter for plixen,
// Space for less). plixen lists a board of 200 records; less shows the same
// lines in their colours with the same prompt text (-P). Goal: the first page within 1.0
// times less's, with TERM=screen; the other figures are for the record.
//
//   build/bench/slow_link_bench
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "coloured_lines.h"
#include "figures.h"
#include "support/board.h"
#include "support/expected_lines.h"
#include "support/run_program.h"

namespace {

using namespace plixen::test;
using plixen::bench::quit_and_reap;
using plixen::bench::start_on_pty;

constexpr double bytes_per_second = 960;
constexpr double first_page_goal = 1.0;  // with TERM=screen
const std::string prompt_text = "Any key to continue ";
// What shows that the prompt is out: its last word, which no other text on
// the first page holds (a writer may step over the prompt's blanks where
// the terminal already shows them).
const std::string prompt_shown = "continue";

using Seconds = std::chrono::duration<double>;

struct LinkRun {
  double first_page = -1;  // seconds
  double flip = -1;
  std::size_t first_bytes = 0;  // written up to the first prompt's end
  std::size_t flip_bytes = 0;
};

class Link {
 public:
  explicit Link(Clock::time_point start) : free_at_(start) {}
  // Bytes that left the program at `when`; returns when the byte at
  // `offset` in them (if any) is across.
  Clock::time_point pass(std::size_t count, Clock::time_point when) {
    if (free_at_ < when) {
      free_at_ = when;
    }
    start_of_chunk_ = free_at_;
    free_at_ += std::chrono::duration_cast<Clock::duration>(Seconds(count / bytes_per_second));
    return free_at_;
  }
  // When byte `offset` of the last chunk passed is across.
  Clock::time_point across(std::size_t offset) const {
    return start_of_chunk_ +
           std::chrono::duration_cast<Clock::duration>(Seconds((offset + 1) / bytes_per_second));
  }

 private:
  Clock::time_point free_at_;
  Clock::time_point start_of_chunk_;
};

// Reads the master until the output from `from` on holds `until`; returns
// when its last byte is across the link, and counts the bytes in `got`.
bool read_until(int master, std::string& got, std::size_t from, const std::string& until,
                Link& link, Clock::time_point& across) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    struct pollfd output{master, POLLIN, 0};
    if (poll(&output, 1, remaining_ms(deadline)) <= 0) {
      return false;
    }
    char bytes[16384];
    const ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) {
      return false;
    }
    const Clock::time_point now = Clock::now();
    const std::size_t before = got.size();
    got.append(bytes, static_cast<std::size_t>(n));
    link.pass(static_cast<std::size_t>(n), now);
    const std::size_t found = got.find(until, from);
    if (found != std::string::npos) {
      across = link.across(found + until.size() - 1 - before);
      return true;
    }
  }
}

LinkRun run_on_link(std::vector<std::string> arguments, const std::string& dir,
                    const std::string& term, const std::string& flip_key, const std::string& quit) {
  struct termios modes{};
  cfmakeraw(&modes);
  modes.c_iflag = ICRNL | IXON;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = 28;
  modes.c_cc[VERASE] = 127;
  modes.c_cc[VEOF] = 4;
  modes.c_cc[VSUSP] = 26;
  modes.c_cc[VMIN] = 1;
  cfsetspeed(&modes, B9600);
  LinkRun result;
  int master = -1;
  Clock::time_point start;
  const pid_t pid = start_on_pty(std::move(arguments), dir, term, &modes, master, start);
  if (pid < 0) {
    return result;
  }
  Link link(start);
  std::string got;
  Clock::time_point across;
  if (read_until(master, got, 0, prompt_shown, link, across)) {
    result.first_page = Seconds(across - start).count();
    result.first_bytes = got.find(prompt_shown) + prompt_shown.size();
    // The key goes once the first page is across and the link is quiet.
    usleep(20000);
    const Clock::time_point key_at = std::max(Clock::now(), link.pass(0, Clock::now()));
    const std::size_t from = got.size();
    if (write(master, flip_key.data(), flip_key.size()) > 0 &&
        read_until(master, got, from, prompt_shown, link, across)) {
      result.flip = Seconds(across - key_at).count();
      result.flip_bytes = got.find(prompt_shown, from) + prompt_shown.size() - from;
    }
  }
  quit_and_reap(master, pid, quit);
  return result;
}

}  // namespace

int main() {
  Board board;
  const auto conferences = numbered_conferences(200);
  board.write_board(conferences);
  {
    std::ofstream lines(board.path("lines.txt"), std::ios::binary);
    lines << plixen::bench::coloured_listing(conferences);
  }
  const std::vector<std::string> plixen = child_arguments("", {});
  const std::vector<std::string> less = {"/usr/bin/less", "-R", "-P" + prompt_text, "lines.txt"};

  std::printf("A 9600-baud link (960 bytes a second), 80x25. Seconds (bytes written).\n\n");
  std::printf("%-16s %-18s %-18s %-7s %-18s %-18s %-7s\n", "TERM", "plixen first page",
              "less first page", "ratio", "plixen flip", "less flip", "ratio");
  bool met = true;
  for (const char* term : {"xterm-256color", "screen", "tmux-256color"}) {
    const LinkRun ours = run_on_link(plixen, board.dir(), term, "\r", "\x1b");
    const LinkRun theirs = run_on_link(less, board.dir(), term, " ", "q");
    const double first_ratio = ours.first_page / theirs.first_page;
    const double flip_ratio = ours.flip / theirs.flip;
    char a[40], b[40], c[40], d[40];
    std::snprintf(a, sizeof a, "%.3f (%zu)", ours.first_page, ours.first_bytes);
    std::snprintf(b, sizeof b, "%.3f (%zu)", theirs.first_page, theirs.first_bytes);
    std::snprintf(c, sizeof c, "%.3f (%zu)", ours.flip, ours.flip_bytes);
    std::snprintf(d, sizeof d, "%.3f (%zu)", theirs.flip, theirs.flip_bytes);
    std::printf("%-16s %-18s %-18s %-7.3f %-18s %-18s %-7.3f\n", term, a, b, first_ratio, c, d,
                flip_ratio);
    if (ours.first_page < 0 || theirs.first_page < 0 || ours.flip < 0 || theirs.flip < 0) {
      met = false;
    }
    if (std::string(term) == "screen") {
      met = met && first_ratio <= first_page_goal;
      std::printf("%-16s first page / less's %.3f   goal <= %.2f   %s\n", "", first_ratio,
                  first_page_goal, first_ratio <= first_page_goal ? "met" : "MISSED");
    }
  }
  return met ? 0 : 1;
}
