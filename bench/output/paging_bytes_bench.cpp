// Bytes per step of an interactive listing: plixen against an ncurses
// program doing the same paging, and against a floor worked out from the
// screens themselves. Both programs run on an 80x25 pseudo-terminal
// (TERM=xterm-256color) over the same 200-record board; each step's output is
// read until it is quiet and replayed in libvterm, and the two terminals must
// show the same cells after every step: glyph, colours and blinking, and on
// a blank (whose foreground and blinking nothing shows) glyph and background.
// The emulator has no alternate screen, so that the ncurses
// program's last screen stays shown after it ends, as plixen's does.
//
// The floor of a step, from the screens before and after it: the glyph bytes
// (UTF-8) of every cell that changed, one 5-byte SGR for every change of
// colour from one changed cell to the next (the first counted against the
// colour of the previous step's last change; a blank needs only its
// background, and takes the foreground and blinking of the next changed
// glyph where its background changes), and the cheapest cursor move
// (CUP, CUU/CUD/CUF/CUB, CR, LF, with their exact bytes on this pty) before
// each run of changed cells in a row.
//
// Run by hand: paging_bytes_bench [--bytes STEP] [--term TYPE]: --bytes
// shows what both programs sent in one step; --term runs both under another
// TERM (the goals are an xterm's: on GNU screen's entry, which lacks bce,
// every blank of a page is written out, and the figures are for the
// record). It exits 1 when a goal is missed.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/pty_screen.h"

namespace {

using namespace plixen::test;

constexpr int rows = 25;
constexpr int cols = 80;
constexpr int record_total = 200;  // ten full pages, then the end prompt on an empty one
constexpr double flip_median_goal = 1.0;
constexpr double flip_max_goal = 1.1;
constexpr double total_goal = 0.75;
constexpr int quiet_ms = 150;

enum class Kind { first_page, flip, sign_off };

struct Step {
  std::string name;
  std::string keys;
  Kind kind;
  int first_record;    // shown on row 3 once the step is done (0: row 3 is blank)
  std::string prompt;  // row 24 (or row 1 for the sign-off) holds this text
};

std::string record_name(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "Conference %04d", n);
  return text;
}

std::vector<Step> steps() {
  const std::string enter = "\r";
  const std::string pgup = "\x1b[5~";
  const std::string plain = "Any key to continue or";
  std::vector<Step> s;
  s.push_back({"start: records 1-20", "", Kind::first_page, 1, "Top Of List"});
  for (int first = 21; first <= 181; first += 20) {
    s.push_back({"Enter: records " + std::to_string(first) + "-" + std::to_string(first + 19),
                 enter, Kind::flip, first, plain});
  }
  s.push_back({"Enter: the end prompt on an empty page", enter, Kind::flip, 0, "End of file"});
  s.push_back({"PgUp at the end: records 161-180", pgup, Kind::flip, 161, plain});
  s.push_back({"PgUp: records 141-160", pgup, Kind::flip, 141, plain});
  s.push_back({"Enter: records 161-180", enter, Kind::flip, 161, plain});
  s.push_back({"Esc: sign-off", "\x1b", Kind::sign_off, 0, "PLIXEN v5.52a"});
  return s;
}

struct Shown {
  std::string glyph = std::string(1, ' ');
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool blank = true;  // the glyph shows nothing, so neither does the foreground
  bool same_background(const Shown& o) const { return bg == o.bg && blink == o.blink; }
  bool same_colour(const Shown& o) const { return fg == o.fg && same_background(o); }
  // What a person sees: a blank's foreground does not count.
  bool operator==(const Shown& o) const {
    return glyph == o.glyph && (blank && o.blank ? same_background(o) : same_colour(o));
  }
};

struct Snapshot {
  std::array<Shown, rows * cols> cells{};
  int cursor_row = 1;
  int cursor_col = 1;
  std::size_t bytes = 0;  // written in this step
  std::string output;     // the bytes themselves
  const Shown& at(int row, int col) const {
    return cells[static_cast<std::size_t>((row - 1) * cols + col - 1)];
  }
};

Snapshot take(const PtyScreen& screen) {
  Snapshot s;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const SeenCell seen = screen.cell(row, col);
      // A terminal shows a base colour in bold as its bright one (how
      // programs draw bright colours on an entry with eight).
      const int foreground =
          seen.bold && seen.foreground < 8 ? seen.foreground + 8 : seen.foreground;
      // Nor does a blank show blinking: there are no strokes to blink (and
      // a terminal that shows blinking as a bright background must not
      // get it on a blank at all, which is plixen's business, not this
      // comparison's).
      s.cells[static_cast<std::size_t>((row - 1) * cols + col - 1)] = {
          seen.glyph, foreground, seen.background, seen.blink && !seen.blank(), seen.blank()};
    }
  }
  s.cursor_row = screen.cursor_row();
  s.cursor_col = screen.cursor_col();
  return s;
}

struct Run {
  std::vector<Snapshot> after;    // one per step
  bool line_feed_returns = true;  // the pty turns LF into CR LF (ONLCR)
  std::string error;
};

Run run(const std::string& program, const Board& board, const std::string& term) {
  Run result;
  PtyOptions options;
  options.dir = board.dir();
  options.program = program;
  options.env = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", term}};
  options.alternate_screen = false;
  PtyScreen screen(options);
  std::size_t seen_bytes = 0;
  bool first = true;
  for (const Step& step : steps()) {
    if (!step.keys.empty()) screen.send(step.keys);
    const bool done = screen.wait_until([&] {
      if (step.kind == Kind::sign_off)
        return screen.row_text(1).find(step.prompt) != std::string::npos;
      const std::string row3 = screen.row_text(3);
      const bool first_row = step.first_record == 0
                                 ? row3.find_first_not_of(' ') == std::string::npos
                                 : row3.find(record_name(step.first_record)) == 0;
      return first_row && screen.row_text(24).find(step.prompt) != std::string::npos;
    });
    if (!done) {
      result.error = "\"" + step.name + "\" never showed; row 3 reads \"" + screen.row_text(3) +
                     "\", row 24 \"" + screen.row_text(24) + "\"";
      return result;
    }
    if (step.kind == Kind::sign_off) {
      screen.wait_exit();
    }
    screen.settle(quiet_ms);
    if (first) {
      termios modes{};
      if (tcgetattr(screen.master_fd(), &modes) == 0) {
        result.line_feed_returns = (modes.c_oflag & OPOST) != 0 && (modes.c_oflag & ONLCR) != 0;
      }
      if (!screen.wait_for_raw_mode()) {
        result.error = "the keyboard never went raw";
        return result;
      }
      first = false;
    }
    Snapshot s = take(screen);
    s.bytes = screen.raw_output().size() - seen_bytes;
    s.output = screen.raw_output().substr(seen_bytes);
    seen_bytes = screen.raw_output().size();
    result.after.push_back(std::move(s));
  }
  return result;
}

int digits(int n) { return n >= 10 ? 2 : 1; }

int csi_length(int n) { return 3 + (n == 1 ? 0 : digits(n)); }  // ESC [ n final

int cup_length(int row, int col) {
  if (row == 1 && col == 1) return 3;
  if (col == 1) return 3 + digits(row);
  return 4 + digits(row) + digits(col);
}

int horizontal_move(int from, int to) {
  if (from == to) return 0;
  int best = csi_length(to > from ? to - from : from - to);
  const int by_return = 1 + (to == 1 ? 0 : csi_length(to - 1));
  return std::min(best, by_return);
}

// The cheapest bytes that take the cursor from one cell to another.
int cheapest_move(int row0, int col0, int row1, int col1, bool line_feed_returns) {
  if (row0 == row1 && col0 == col1) return 0;
  int best = cup_length(row1, col1);
  const int vertical = row0 == row1 ? 0 : csi_length(row1 > row0 ? row1 - row0 : row0 - row1);
  best = std::min(best, vertical + horizontal_move(col0, col1));
  if (row1 > row0) {
    const int lines = row1 - row0;
    if (line_feed_returns) {
      best = std::min(best, 2 * lines + horizontal_move(1, col1));  // LF goes out as CR LF
    } else {
      best = std::min(best, lines + horizontal_move(col0, col1));
    }
  }
  return best;
}

// The next changed cell after `row`, `col` that shows a glyph.
std::optional<Shown> next_glyph(const Snapshot& before, const Snapshot& after, int row, int col) {
  for (int r = row; r <= rows; ++r) {
    for (int c = r == row ? col + 1 : 1; c <= cols; ++c) {
      const Shown& cell = after.at(r, c);
      if (!cell.blank && !(cell == before.at(r, c))) return cell;
    }
  }
  return std::nullopt;
}

struct Floor {
  long bytes = 0;
  Shown pen;  // colour of the last changed cell
  bool pen_known = false;
};

long step_floor(const Snapshot& before, const Snapshot& after, Floor& state,
                bool line_feed_returns) {
  long total = 0;
  int cursor_row = before.cursor_row;
  int cursor_col = before.cursor_col;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Shown& want = after.at(row, col);
      if (want == before.at(row, col)) continue;
      if (cursor_row != row || cursor_col != col) {
        total += cheapest_move(cursor_row, cursor_col, row, col, line_feed_returns);
      }
      if (want.blank) {
        if (!state.pen_known || !state.pen.same_background(want)) {
          total += 5;
          state.pen = next_glyph(before, after, row, col).value_or(want);
          state.pen.bg = want.bg;
          state.pen.blink = want.blink;
        }
      } else {
        if (!state.pen_known || !state.pen.same_colour(want)) total += 5;
        state.pen = want;
      }
      state.pen_known = true;
      total += static_cast<long>(want.glyph.size());
      cursor_row = row;
      cursor_col = std::min(col + 1, cols);  // after the last column the cursor stays there
    }
  }
  return total;
}

int first_difference(const Snapshot& a, const Snapshot& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i) {
    if (!(a.cells[i] == b.cells[i])) return static_cast<int>(i);
  }
  return -1;
}

std::string describe(const Shown& c) {
  char text[64];
  std::snprintf(text, sizeof text, "'%s' %d on %d%s", c.glyph.c_str(), c.fg, c.bg,
                c.blink ? " blink" : "");
  return text;
}

std::string program_beside_us(const char* name) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

std::string escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      out += "\\e";
    } else if (b < 0x20) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", b);
      out += text;
    } else {
      out += c;
    }
  }
  return out;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int dump_step = 0;
  std::string term = "xterm-256color";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--bytes") == 0) {
      dump_step = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--term") == 0) {
      term = argv[i + 1];
    }
  }
  Board board;
  board.write_board(numbered_conferences(record_total));

  std::printf("TERM=%s\n\n", term.c_str());
  const Run mine = run("", board, term);
  const Run theirs = run(program_beside_us("ncurses_pager"), board, term);
  for (const Run* r : {&mine, &theirs}) {
    if (!r->error.empty()) {
      std::fprintf(stderr, "%s: %s\n", r == &mine ? "plixen" : "ncurses_pager", r->error.c_str());
      return 2;
    }
  }

  const std::vector<Step> all = steps();
  std::printf("| # | Step | plixen | ncurses | floor | plixen / floor | same cells |\n");
  std::printf("|---|---|---:|---:|---:|---:|---|\n");
  Floor floor_state;
  long total_mine = 0;
  long total_theirs = 0;
  long total_floor = 0;
  std::vector<double> flip_ratios;
  bool all_same = true;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Snapshot before = i == 0 ? Snapshot{} : mine.after[i - 1];
    const long floor = step_floor(before, mine.after[i], floor_state, mine.line_feed_returns);
    const int differs = first_difference(mine.after[i], theirs.after[i]);
    all_same = all_same && differs < 0;
    const double ratio =
        floor > 0 ? static_cast<double>(mine.after[i].bytes) / static_cast<double>(floor) : 0;
    if (all[i].kind == Kind::flip) flip_ratios.push_back(ratio);
    total_mine += static_cast<long>(mine.after[i].bytes);
    total_theirs += static_cast<long>(theirs.after[i].bytes);
    total_floor += floor;
    std::printf("| %zu | %s | %zu | %zu | %ld | %.3f | %s |\n", i + 1, all[i].name.c_str(),
                mine.after[i].bytes, theirs.after[i].bytes, floor, ratio,
                differs < 0 ? "yes" : "NO");
    if (differs >= 0) {
      const int row = differs / cols + 1;
      const int col = differs % cols + 1;
      std::fprintf(stderr, "step %zu: cell %d,%d is %s in plixen, %s in ncurses\n", i + 1, row, col,
                   describe(mine.after[i].at(row, col)).c_str(),
                   describe(theirs.after[i].at(row, col)).c_str());
    }
  }
  std::printf("| | whole run | %ld | %ld | %ld | %.3f | %s |\n\n", total_mine, total_theirs,
              total_floor, static_cast<double>(total_mine) / static_cast<double>(total_floor),
              all_same ? "yes" : "NO");

  const double flip_median = median(flip_ratios);
  const double flip_max = *std::max_element(flip_ratios.begin(), flip_ratios.end());
  const double total_ratio = static_cast<double>(total_mine) / static_cast<double>(total_theirs);
  bool met = all_same;
  const auto report = [&](const char* what, double value, const char* relation, double goal,
                          bool ok) {
    std::printf("%-36s %6.3f   goal %s %.2f   %s\n", what, value, relation, goal,
                ok ? "met" : "MISSED");
    met = met && ok;
  };
  report("page flip, median bytes / floor", flip_median, "<=", flip_median_goal,
         flip_median <= flip_median_goal);
  report("page flip, largest bytes / floor", flip_max, "<=", flip_max_goal,
         flip_max <= flip_max_goal);
  report("whole run, bytes / ncurses bytes", total_ratio, "<=", total_goal,
         total_ratio <= total_goal);
  std::printf("%-36s %6s   goal every step   %s\n", "same cells as ncurses",
              all_same ? "yes" : "no", all_same ? "met" : "MISSED");
  if (dump_step >= 1 && dump_step <= static_cast<int>(all.size())) {
    const auto i = static_cast<std::size_t>(dump_step - 1);
    std::printf("\nstep %d, plixen:\n%s\n\nstep %d, ncurses:\n%s\n", dump_step,
                escaped(mine.after[i].output).c_str(), dump_step,
                escaped(theirs.after[i].output).c_str());
  }
  return met ? 0 : 1;
}
