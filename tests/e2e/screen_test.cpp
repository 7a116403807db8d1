// The listing as a person at an 80x25 terminal sees it: the real binary on
// a pseudo-terminal, its output rebuilt into cells by libvterm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/pty_screen.h"
#include "support/vterm_cells.h"

namespace plixen::test {
namespace {

constexpr const char* pgup = "\x1b[5~";

std::string row_of(const std::vector<Conference>& all, int n) {
  return expected_row(all.at(static_cast<std::size_t>(n - 1)));
}

// Columns of a row and the colour each shows in.
struct Span {
  int first;
  int last;
  int colour;
};

void expect_colours(const PtyScreen& screen, int row, const std::vector<Span>& spans,
                    bool blink = false) {
  for (const Span& span : spans) {
    for (int col = span.first; col <= span.last; ++col) {
      const SeenCell cell = screen.cell(row, col);
      if (!cell.blank()) {
        EXPECT_EQ(cell.foreground, span.colour) << "row " << row << " col " << col;
      }
      EXPECT_EQ(cell.background, 0) << "row " << row << " col " << col;
      // Blinking shows on glyphs only: a blank never blinks.
      EXPECT_EQ(cell.blink, blink && !cell.blank()) << "row " << row << " col " << col;
    }
  }
}

const std::vector<Span> colour_columns = {{1, 32, 7},   {33, 37, 10}, {38, 41, 14},
                                          {42, 51, 13}, {52, 62, 11}, {63, 69, 12}};
const std::vector<Span> mono_columns = {{1, 69, 7}};

// The header and an empty line, rows 3.. holding records first..first+count-1
// of `all`, the rest of 3..23 and row 25 blank.
void expect_page(const PtyScreen& screen, const std::vector<Conference>& all, int first,
                 int count) {
  EXPECT_EQ(screen.row_text(1), padded(header));
  EXPECT_EQ(screen.row_text(2), padded(""));
  for (int i = 0; i < 20; ++i) {
    const std::string want = i < count ? row_of(all, first + i) : "";
    EXPECT_EQ(screen.row_text(3 + i), padded(want)) << "screen row " << 3 + i;
  }
  EXPECT_EQ(screen.row_text(23), padded(""));
  EXPECT_EQ(screen.row_text(25), padded(""));
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conferences = numbered_conferences(45);
    board.write_board(conferences);
  }
  void expect_rows(const PtyScreen& screen, int first, int count) {
    expect_page(screen, conferences, first, count);
  }
  Board board;
  std::vector<Conference> conferences;
};

TEST_F(ScreenTest, FirstPageLayoutAndColours) {
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));

  expect_rows(*screen, 1, 20);
  expect_colours(*screen, 1, {{1, 69, 7}});
  for (int row = 3; row <= 22; ++row) {
    expect_colours(*screen, row, colour_columns);
  }
  EXPECT_EQ(screen->row_text(24), padded(top_prompt));
  expect_colours(*screen, 24, {{1, 33, 10}});
  EXPECT_FALSE(screen->cursor_visible());
}

TEST_F(ScreenTest, MonochromeByOptionOrNoColor) {
  for (const auto& [args, env] : std::vector<
           std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>>>{
           {{"/m"}, {}}, {{}, {{"NO_COLOR", "1"}}}}) {
    auto screen = start_screen(board.dir(), args, env);
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    for (int row = 3; row <= 22; ++row) {
      expect_colours(*screen, row, mono_columns);
    }
    expect_colours(*screen, 24, {{1, 33, 7}});
    screen->send("\r");
    ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
    expect_colours(*screen, 24, {{1, 28, 7}});  // no blinking PgUp in monochrome
  }
}

TEST_F(ScreenTest, PromptFormsAndBlinkingPgUp) {
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
  expect_rows(*screen, 21, 20);
  EXPECT_EQ(screen->row_text(24), padded(page_prompt));
  expect_colours(*screen, 24, {{1, 22, 10}});
  expect_colours(*screen, 24, {{23, 28, 7}}, /*blink=*/true);

  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
  expect_rows(*screen, 41, 5);
  EXPECT_EQ(screen->row_text(24), padded(end_prompt));
  expect_colours(*screen, 24, {{1, 29, 10}, {30, 35, 7}});  // end prompt's PgUp does not blink
}

// PgUp at the first page's prompt has no page to go back to: it shows the
// first page again, with the top form. The rows are read from the file
// afresh, which tells PgUp from a key that does nothing: a conference
// renamed while the page shows appears after PgUp, not after an ignored
// key. The next key goes on to page 2.
TEST_F(ScreenTest, PgUpAtTheFirstPageShowsItAgain) {
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  const std::string first_row = row_of(conferences, 1);

  conferences[0].long_name = "Renamed while it showed";
  {
    const std::string record = encode_record(conferences[0]);
    const int fd = ::open(board.path("database.cfg").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, record.data(), record.size(), 0), static_cast<ssize_t>(record.size()));
    ::close(fd);
  }
  screen->send("x");  // a key the prompt ignores: nothing is read again
  screen->settle();
  EXPECT_EQ(screen->row_text(3), padded(first_row));
  EXPECT_EQ(screen->row_text(24), padded(top_prompt));

  screen->send(pgup);
  ASSERT_TRUE(screen->wait_for_text(3, "Renamed while it showed"));
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  expect_rows(*screen, 1, 20);
  EXPECT_EQ(screen->row_text(24), padded(top_prompt));

  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(3, row_of(conferences, 21)));
  ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
  expect_rows(*screen, 21, 20);
}

// PgUp goes back 40 records from the last row shown: to the previous page
// from a page prompt, to 40 before the end from the end prompt, and to the
// top, with the top form of the prompt, where that reaches record 1 or
// passes it. The end prompt resumes at record_no itself, so landing on
// record 1 exactly is the top as much as landing below it; only then does
// the page offer no PgUp. The top form is shown once: the next page offers
// PgUp again. Other keys at the end prompt only repeat it.
TEST(ScreenPagingTest, PgUpGoesBackFortyRecords) {
  struct Case {
    const char* name;
    int records;
    int enters;          // pages gone on from before PgUp
    std::string before;  // the prompt PgUp answers
    int first_shown;     // after PgUp
    std::string prompt;
    std::string next_prompt;  // after one more Enter
  };
  const Case cases[] = {
      {"page 2 to the top", 45, 1, page_prompt, 1, top_prompt, page_prompt},
      {"page 3 to page 2", 70, 2, page_prompt, 21, page_prompt, page_prompt},
      {"the end of 45 to record 6", 45, 2, end_prompt, 6, page_prompt, page_prompt},
      // 42 - 40: record 1 stays above the page.
      {"the end of 41 to record 2", 41, 2, end_prompt, 2, page_prompt, page_prompt},
      // Enter, Enter to the empty end page; 41 - 40 is 1.
      {"the end of 40 to record 1", 40, 2, end_prompt, 1, top_prompt, page_prompt},
      // 40 - 40 is below 1.
      {"the end of 39 to the top", 39, 1, end_prompt, 1, top_prompt, end_prompt},
      {"the end of 30 to the top", 30, 1, end_prompt, 1, top_prompt, end_prompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    const auto conferences = numbered_conferences(c.records);
    board.write_board(conferences);
    const auto row_or_blank = [&](int n) {
      return padded(n <= c.records ? row_of(conferences, n) : "");
    };
    auto started = start_screen(board.dir());
    PtyScreen& screen = *started;
    ASSERT_TRUE(screen.wait_for_text(24, "Top Of List"));
    screen.send(std::string(static_cast<std::size_t>(c.enters), '\r'));
    const int page_first = c.enters * 20 + 1;
    ASSERT_TRUE(screen.wait_until([&] {
      return screen.row_text(3) == row_or_blank(page_first) &&
             screen.row_text(24) == padded(c.before);
    }));
    if (c.before == end_prompt) {
      screen.send("\r");
      screen.settle();
      EXPECT_EQ(screen.row_text(3), row_or_blank(page_first));
      EXPECT_EQ(screen.row_text(24), padded(end_prompt));
    }

    screen.send(pgup);
    ASSERT_TRUE(screen.wait_until([&] {
      return screen.row_text(3) == row_or_blank(c.first_shown) &&
             screen.row_text(24) == padded(c.prompt);
    }));
    expect_page(screen, conferences, c.first_shown, 20);

    screen.send("\r");
    EXPECT_TRUE(screen.wait_until([&] {
      return screen.row_text(3) == row_or_blank(c.first_shown + 20) &&
             screen.row_text(24) == padded(c.next_prompt);
    })) << screen.row_text(3)
        << "\n"
        << screen.row_text(24);
  }
}

// PgUp at a page prompt goes back 40 records from the last row shown, and
// the next page starts after that. Landing below record 1 starts at record
// 1 with the top form of the prompt; landing on record 1 exactly starts at
// record 2, with PgUp still offered, as landing on any record above it does.
TEST(ScreenPagingTest, PgUpAtAPagePromptForEachLanding) {
  struct Step {
    std::string keys;
    int first_shown;  // the page's first row afterwards
    std::string prompt;
  };
  struct Case {
    const char* name;
    int records;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"below record 1: from page 2",
       45,
       {{"\r", 21, page_prompt}, {pgup, 1, top_prompt}, {"\r", 21, page_prompt}}},
      // The end of 61 goes back to record 22; 41 - 40 lands on record 1.
      {"on record 1: from the page of records 22 to 41",
       61,
       {{"\r\r\r", 61, end_prompt},
        {pgup, 22, page_prompt},
        {pgup, 2, page_prompt},
        {"\r", 22, page_prompt}}},
      {"above record 1: from page 3",
       70,
       {{"\r\r", 41, page_prompt}, {pgup, 21, page_prompt}, {"\r", 41, page_prompt}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    const auto conferences = numbered_conferences(c.records);
    board.write_board(conferences);
    auto started = start_screen(board.dir());
    PtyScreen& screen = *started;
    ASSERT_TRUE(screen.wait_for_text(24, "Top Of List"));
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.first_shown);
      screen.send(step.keys);
      const int count = std::min(20, c.records - step.first_shown + 1);
      ASSERT_TRUE(screen.wait_until([&] {
        return screen.row_text(3) == padded(row_of(conferences, step.first_shown)) &&
               screen.row_text(24) == padded(step.prompt);
      })) << screen.row_text(3)
          << "\n"
          << screen.row_text(24);
      expect_page(screen, conferences, step.first_shown, count);
    }
  }
}

// Esc signs off with the banner of the prompt it answers: the page
// prompt's (in either form) or the end prompt's, in the scheme's colours,
// and the cursor shows again below it.
TEST_F(ScreenTest, EscSignsOffWithTheBannerOfItsPrompt) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> steps;  // keys, and what row 24 then shows
    std::string title;
    std::string credit;
    int title_colour;
    int credit_colour;
  };
  const std::string a_title = "PLIXEN v5.52a";
  const std::string a_credit = "Conference lister for the board's operator";
  // clang-format off
  const Case cases[] = {
      {"at the end prompt", {}, {{"\r\r", "End of file"}}, "PLIXEN v5.60a",
       "Thank you for keeping the board running", 11, 10},
      {"at the first page's prompt", {}, {}, a_title, a_credit, 11, 10},
      {"at the first page's prompt, in monochrome", {"/M"}, {}, a_title, a_credit, 7, 7},
      {"at the end prompt, in monochrome", {"/M"}, {{"\r\r", "End of file"}}, "PLIXEN v5.60a",
       "Thank you for keeping the board running", 7, 7},
      {"at the page prompt PgUp went back to from the end",
       {},
       {{"\r\r", "End of file"}, {pgup, "Any key to continue or"}},
       a_title,
       a_credit,
       11,
       10},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto screen = start_screen(board.dir(), c.args);
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    for (const auto& [keys, shown] : c.steps) {
      screen->send(keys);
      ASSERT_TRUE(screen->wait_for_text(24, shown));
    }
    screen->send("\x1b");
    ASSERT_EQ(screen->wait_exit(), 0);
    screen->settle(50);

    EXPECT_EQ(screen->row_text(1), padded(c.title));
    EXPECT_EQ(screen->row_text(2), padded(c.credit));
    for (int row = 3; row <= 25; ++row) {
      EXPECT_EQ(screen->row_text(row), padded("")) << row;
    }
    expect_colours(*screen, 1, {{1, static_cast<int>(c.title.size()), c.title_colour}});
    expect_colours(*screen, 2, {{1, static_cast<int>(c.credit.size()), c.credit_colour}});
    EXPECT_TRUE(screen->cursor_visible());
    EXPECT_EQ(screen->cursor_row(), 3);
    EXPECT_EQ(screen->cursor_col(), 1);
  }
}

// The end of a print signs off with its own banner: the title in the
// prompt's colour and the credit in the handle's, the other way round from
// Esc at a page prompt; both lines grey in monochrome.
TEST(ScreenSignOffTest, ThePrintsBannerInItsColours) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int title_colour;
    int credit_colour;
  } cases[] = {
      {"colour", {"/P"}, 10, 11},
      {"monochrome", {"/P", "/M"}, 7, 7},
  };
  const std::string title = "PLIXEN v5.52a";
  const std::string credit = "Conference lister for the board's operator";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    board.write_board(numbered_conferences(3));
    PtyPrinter printer;
    auto screen = start_screen(board.dir(), c.args, {{"PLIXEN_PRINTER", printer.slave_path()}});
    ASSERT_EQ(screen->wait_exit(), 0);
    screen->settle(50);
    EXPECT_EQ(screen->row_text(1), padded(title));
    EXPECT_EQ(screen->row_text(2), padded(credit));
    expect_colours(*screen, 1, {{1, static_cast<int>(title.size()), c.title_colour}});
    expect_colours(*screen, 2, {{1, static_cast<int>(credit.size()), c.credit_colour}});
    EXPECT_EQ(screen->cursor_row(), 3);
    EXPECT_TRUE(screen->cursor_visible());
  }
}

// The rows a line written from column 1 takes on the 80-column terminal,
// put together.
std::string shown_from(const PtyScreen& screen, int row, std::size_t length) {
  std::string shown;
  for (std::size_t taken = 0; taken < length; taken += 80) shown += screen.row_text(row++);
  return shown;
}

// What the terminal shows of a line on standard error, from column 1.
std::string padded_rows(const std::string& line) {
  return padded(line, (line.size() + 79) / 80 * 80);
}

// A missing file is reported in blinking light red, and the cursor shows
// again below the report and the line on standard error (the same
// terminal), which says why.
TEST(ScreenMissingFileTest, BlinkingReportAndCursorBack) {
  const struct {
    const char* name;
    bool database;
    std::string report;
    std::string line;
  } cases[] = {
      {"neither file", false, "ERROR: database.cfg not found",
       "plixen: database.cfg: No such file or directory"},
      {"no main.cfg", true, "ERROR: main.cfg not found",
       "plixen: main.cfg: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Board board;
    if (c.database) board.write_file("database.cfg", encode_database(numbered_conferences(3)));
    auto started = start_screen(board.dir());
    PtyScreen& screen = *started;
    ASSERT_EQ(screen.wait_exit(), 1);
    screen.settle(50);
    EXPECT_EQ(screen.row_text(1), padded(c.report));
    expect_colours(screen, 1, {{1, static_cast<int>(c.report.size()), 12}}, /*blink=*/true);
    EXPECT_EQ(screen.row_text(2), padded(c.line));
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 3);
    EXPECT_EQ(screen.cursor_col(), 1);
  }
}

TEST_F(ScreenTest, FatalReportWaitsForAKeyOnTheConsole) {
  auto screen =
      start_screen(board.dir(), {"/P"}, {{"PLIXEN_PRINTER", board.path("no-such-printer")}});
  ASSERT_TRUE(screen->wait_for_text(4, "Hit any key to return to system"));
  EXPECT_EQ(screen->row_text(1), padded(""));
  EXPECT_EQ(screen->row_text(2),
            padded("Device unavailable in module PLIXEN   at address 0002:0010"));
  EXPECT_EQ(screen->row_text(3), padded(""));
  screen->settle(600);  // past the pause that drops keys typed ahead
  EXPECT_EQ(waitpid(screen->child_pid(), nullptr, WNOHANG), 0) << "waits for a key";
  screen->send("x");
  EXPECT_EQ(screen->wait_exit(), 2);
  screen->settle(50);
  // Below the report, the line on standard error; the cursor under it.
  const std::string line = "plixen: Device unavailable (" + board.path("no-such-printer") +
                           ": No such file or directory); PLIXEN_PRINTER chooses the printer";
  const std::string shown = padded_rows(line);
  EXPECT_EQ(shown_from(*screen, 5, line.size()), shown);
  EXPECT_EQ(screen->cursor_row(), 5 + static_cast<int>(shown.size() / 80));
  EXPECT_EQ(screen->cursor_col(), 1);
  EXPECT_TRUE(screen->cursor_visible());
}

// Keys typed before the report shows are dropped, and so is a key pressed
// in the quarter of a second after it shows (one still held from the
// listing): only a key pressed once that has passed dismisses it.
TEST_F(ScreenTest, FatalReportDropsKeysTypedAhead) {
  auto screen =
      start_screen(board.dir(), {"/P"}, {{"PLIXEN_PRINTER", board.path("no-such-printer")}});
  screen->send("x\r");  // typed before the program has even started
  ASSERT_TRUE(screen->wait_for_text(4, "Hit any key to return to system"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  screen->send("z");  // well inside the pause
  screen->settle(1000);
  EXPECT_EQ(waitpid(screen->child_pid(), nullptr, WNOHANG), 0) << "a key typed ahead dismissed it";
  screen->send("y");
  EXPECT_EQ(screen->wait_exit(), 2);
}

// Keys typed ahead are taken one after another without drawing the screen
// in between: a page they turn past never goes out.
TEST_F(ScreenTest, APageTurnedPastByKeysTypedAheadIsNeverDrawn) {
  for (int n = 21; n <= 40; ++n) {
    conferences[static_cast<std::size_t>(n - 1)].long_name = "Zz passed over " + std::to_string(n);
  }
  board.write_board(conferences);
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  screen->settle(200);
  const std::size_t before = screen->raw_output().size();
  screen->send("\r\r");  // both in one read
  ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
  screen->settle(200);
  expect_rows(*screen, 41, 5);
  EXPECT_EQ(screen->raw_output().find("Zz", before), std::string::npos)
      << "the second page was drawn";
}

TEST_F(ScreenTest, KeysThatContinueAndKeysThatDoNothing) {
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));

  // Ctrl+C, Ctrl+Z, Ctrl+\ arrive as characters and are dropped; so are
  // an extended key outside the table (Ctrl+Up) and a bracketed-paste mark.
  screen->send("\x03\x1a\x1c \x1b[1;5A\x1b[200~");
  screen->settle(300);
  EXPECT_EQ(waitpid(screen->child_pid(), nullptr, WNOHANG), 0);
  EXPECT_EQ(screen->row_text(24), padded(top_prompt));
  expect_rows(*screen, 1, 20);

  // F1, then PgDn: each goes on like Enter.
  screen->send("\x1bOP");
  ASSERT_TRUE(screen->wait_for_text(3, row_of(conferences, 21)));
  screen->send("\x1b[6~");
  ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
  // Alt+Q at the end prompt is just another key: the prompt stays.
  screen->send("\x1bq");
  screen->settle(300);
  EXPECT_EQ(screen->row_text(24), padded(end_prompt));
  // A lone Esc quits.
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// What a terminal sends that is no key press: mouse clicks whose raw bytes
// are Q or 1, a string reply holding an Enter, a paste holding Enter, Esc
// and q. None turns the page or quits, and the keys after them still work.
TEST_F(ScreenTest, MouseReportsStringRepliesAndPastesAreNoKeys) {
  auto screen = start_screen(board.dir());
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  const std::pair<const char*, std::string> sends[] = {
      {"X10 click, column and row 49 (Q)", "\x1b[M QQ"},
      {"X10 release, column and row 17 (1)", "\x1b[M#11"},
      {"X10 and SGR clicks", "\x1b[M 1Q\x1b[<0;81;49M\x1b[<0;81;49m"},
      {"colour reply holding an Enter", "\x1b]11;rgb:0000/0000/0000\r\x1b\\"},
      {"title reply ended by BEL", "\x1b]l title\r\x07"},
      {"paste of Enter, q, Esc, PgUp", "\x1b[200~line one\rq\x1b\x1b[5~line two\r\x1b[201~"},
      {"focus in and out", "\x1b[I\x1b[O"},
  };
  for (const auto& [name, bytes] : sends) {
    SCOPED_TRACE(name);
    screen->send(bytes);
    screen->settle(150);
    ASSERT_EQ(waitpid(screen->child_pid(), nullptr, WNOHANG), 0);
    EXPECT_EQ(screen->row_text(3), padded(row_of(conferences, 1)));
    EXPECT_EQ(screen->row_text(24), padded(top_prompt));
  }
  // A megabyte pasted at once, with an Enter every line and Esc in it.
  std::string paste = "\x1b[200~";
  while (paste.size() < (1u << 20)) paste += "pasted text, q and Esc \x1b and Enter\r";
  paste += "\x1b[201~";
  screen->send(paste);
  screen->settle(300);
  ASSERT_EQ(waitpid(screen->child_pid(), nullptr, WNOHANG), 0);
  expect_rows(*screen, 1, 20);
  EXPECT_EQ(screen->row_text(24), padded(top_prompt));

  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(3, row_of(conferences, 21)));
  EXPECT_EQ(screen->row_text(24), padded(page_prompt));
}

TEST_F(ScreenTest, TerminalModesComeBackOnEveryEnd) {
  {
    auto screen = start_screen(board.dir());
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    termios seen{};
    ASSERT_EQ(tcgetattr(screen->master_fd(), &seen), 0);
    EXPECT_EQ(seen.c_lflag & (ECHO | ICANON | ISIG), 0u) << "raw while the program runs";
    screen->send("\x1b");
    ASSERT_EQ(screen->wait_exit(), 0);
    EXPECT_TRUE(cooked(screen->master_fd()));
  }
  for (const int sig : {SIGTERM, SIGHUP}) {
    auto screen = start_screen(board.dir());
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    kill(screen->child_pid(), sig);
    EXPECT_EQ(screen->wait_exit(), 128 + sig);
    screen->settle(50);
    EXPECT_TRUE(screen->cursor_visible()) << sig;
    EXPECT_TRUE(cooked(screen->master_fd())) << sig;
  }
}

// The history of a terminal that, as VTE's terminals do, copies its whole
// screen into its scrollback on an erase of the whole display (ED 2), and
// keeps each line scrolled off its top: the `bytes` replayed in libvterm,
// which gives the lines scrolled off, with the screen copied before each
// ED 2. Each line as text, trailing blanks dropped.
std::vector<std::string> copying_terminal_history(const std::string& bytes, int rows, int cols) {
  struct Replay {
    std::vector<std::string> history;
    static std::string text(int cols, const VTermScreenCell* cells) {
      std::string line;
      for (int col = 0; col < cols; ++col) {
        const std::uint32_t ch = cells[col].chars[0];
        append_utf8(line, ch == 0 ? U' ' : ch);
      }
      line.erase(line.find_last_not_of(' ') + 1);
      return line;
    }
  } replay;
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  VTermScreenCallbacks callbacks{};
  callbacks.sb_pushline = [](int cols, const VTermScreenCell* cells, void* user) {
    static_cast<Replay*>(user)->history.push_back(Replay::text(cols, cells));
    return 1;
  };
  vterm_screen_set_callbacks(screen, &callbacks, &replay);
  vterm_screen_reset(screen, 1);
  std::size_t fed = 0;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    if (end >= bytes.size() || bytes[end] != 'J' || bytes.substr(at + 2, end - at - 2) != "2")
      continue;
    vterm_input_write(vt, bytes.data() + fed, at - fed);
    fed = at;
    for (int row = 0; row < rows; ++row) {
      std::vector<VTermScreenCell> cells(static_cast<std::size_t>(cols));
      for (int col = 0; col < cols; ++col)
        vterm_screen_get_cell(screen, VTermPos{row, col}, &cells[static_cast<std::size_t>(col)]);
      replay.history.push_back(Replay::text(cols, cells.data()));
    }
  }
  vterm_input_write(vt, bytes.data() + fed, bytes.size() - fed);
  vterm_free(vt);
  return replay.history;
}

// A session through every kind of page and the sign-off leaves in the
// terminal's history only what the terminal showed before it: the lines
// the user had, scrolled up at the start, and no copy of any page, also
// on a terminal that copies its screen on an erase of the whole display.
TEST_F(ScreenTest, TheHistoryHoldsOnlyWhatTheTerminalShowedBefore) {
  PtyOptions options;
  options.dir = board.dir();
  options.program = "/bin/sh";
  options.args = {"-c", "echo 'shell line 1'; echo 'shell line 2'; exec \"$0\"", PLIXEN_BINARY};
  PtyScreen screen(options);
  ASSERT_TRUE(screen.wait_for_text(24, "Top Of List"));
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"\r", "Any key to continue or PgUp"},  // records 21-40
      {"\r", "End of file"},                  // 41-44
      {pgup, "Any key to continue or PgUp"},  // 5-24
      {"\r", "Any key to continue or PgUp"},  // 25-44
      {"\r", "End of file"},                  // the end prompt on an empty page
  };
  for (const auto& [keys, prompt] : steps) {
    screen.send(keys);
    ASSERT_TRUE(screen.wait_for_text(24, prompt)) << prompt;
  }
  screen.send("\x1b");
  ASSERT_EQ(screen.wait_exit(), 0);
  screen.settle(50);
  ASSERT_EQ(screen.row_text(1).rfind("PLIXEN v5.60a", 0), 0u);

  // The start scrolls the whole window up, the shell's lines and the rows
  // below them.
  std::vector<std::string> before(25);
  before[0] = "shell line 1";
  before[1] = "shell line 2";
  EXPECT_EQ(copying_terminal_history(screen.raw_output(), 25, 80), before);
}

// Keys from a pipe, the screen on the terminal: `printf ... | plixen`.
std::unique_ptr<PtyScreen> start_with_piped_keys(const Board& board, const std::string& keys,
                                                 const std::string& args = "") {
  PtyOptions options;
  options.dir = board.dir();
  options.program = "/bin/sh";
  options.args = {"-c",
                  "printf '" + keys + "' | exec '" + std::string(PLIXEN_BINARY) + "' " + args};
  options.env = {{"PLIXEN_PRINTER", board.path("no-such-printer")}};
  return std::make_unique<PtyScreen>(options);
}

TEST_F(ScreenTest, KeysFromAPipeWithTheScreenOnTheTerminal) {
  auto screen = start_with_piped_keys(board, "\\r\\033");
  ASSERT_EQ(screen->wait_exit(), 0);
  screen->settle(50);
  EXPECT_EQ(screen->row_text(1), padded("PLIXEN v5.52a"));
  expect_colours(*screen, 1, {{1, 13, 11}});
  EXPECT_TRUE(screen->cursor_visible());
  EXPECT_EQ(screen->cursor_row(), 3);
  EXPECT_TRUE(cooked(screen->master_fd()));
}

TEST_F(ScreenTest, FatalReportDoesNotWaitWhenKeysArePiped) {
  auto screen = start_with_piped_keys(board, "", "/P");
  ASSERT_EQ(screen->wait_exit(), 2);
  screen->settle(50);
  EXPECT_EQ(screen->row_text(2),
            padded("Device unavailable in module PLIXEN   at address 0002:0010"));
  // No key prompt: the line on standard error follows the report at once.
  const std::string line = "plixen: Device unavailable (" + board.path("no-such-printer") +
                           ": No such file or directory); PLIXEN_PRINTER chooses the printer";
  const std::string shown = padded_rows(line);
  EXPECT_EQ(shown_from(*screen, 3, line.size()), shown);
  const int after = 3 + static_cast<int>(shown.size() / 80);
  for (int row = after; row <= 25; ++row) {
    EXPECT_EQ(screen->row_text(row), padded("")) << row;
  }
  EXPECT_EQ(screen->cursor_row(), after);
}

TEST_F(ScreenTest, KeyboardWithOutputToAFile) {
  PtyOptions options;
  options.dir = board.dir();
  options.stdout_to_pty = false;
  PtyScreen screen(options);
  ASSERT_TRUE(screen.wait_for_raw_mode());
  screen.send("\r");
  screen.settle(200);
  screen.send("\r");
  screen.settle(200);
  screen.send("\x1b");
  ASSERT_EQ(screen.wait_exit(), 0);
  EXPECT_EQ(screen.piped_stdout(), expected_page(conferences, 1, 20) + top_prompt +
                                       expected_page(conferences, 21, 40) + page_prompt +
                                       expected_page(conferences, 41, 45) + end_prompt + banner_c);
  EXPECT_EQ(screen.raw_output(), "") << "nothing for the terminal when output is redirected";
}

}  // namespace
}  // namespace plixen::test
