// The kernel's own text console (TERM=linux): the bytes the program sends
// there, replayed with the console's colour rules, must show every cell as
// the same session shows on an xterm.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/console_cells.h"
#include "support/pty_screen.h"

namespace plixen::test {
namespace {

// One cell as a person sees it: a blank shows no foreground.
struct Look {
  std::string glyph;
  int foreground = -1;  // -1 on a blank
  int background = 0;   // 8 to 15: bright, the console's blinking
  bool operator==(const Look&) const = default;
};

std::string describe(const Look& look) {
  return "'" + look.glyph + "' " + std::to_string(look.foreground) + " on " +
         std::to_string(look.background);
}

bool blank(const std::string& glyph) { return glyph.empty() || glyph == " " || glyph == "\u00a0"; }

// The console blinks a glyph by brightening its background; a blank shows
// no blinking, on the PC as on an xterm, so on the console it must not
// carry any.
Look on_console(const ConsoleCells& console, int row, int col) {
  const ConsoleCell& cell = console.at(row, col);
  return {cell.glyph, blank(cell.glyph) ? -1 : cell.shown_foreground(), cell.shown_background()};
}

Look on_xterm(const PtyScreen& xterm, int row, int col) {
  const SeenCell cell = xterm.cell(row, col);
  if (cell.blank()) return {cell.glyph, -1, cell.background};
  return {cell.glyph, cell.foreground, cell.background + (cell.blink ? 8 : 0)};
}

// A board with box drawing and accents in its names.
std::vector<Conference> board_conferences() {
  std::vector<Conference> conferences = numbered_conferences(45);
  conferences[1].long_name = "\xC9\xCD\xCD Caf\x82 \x84rger \xCD\xCD\xBB";
  conferences[2].long_name =
      "\xDA\xC4 Stra\xE1"
      "e \xC4\xBF";
  conferences[22].long_name = "M\x94ller \xB3 Gr\x81n \xB1\xDC\xDB";
  conferences[43].long_name = "\xC3\xC5\xB4 \xC8\xCA\xBC \x9A\x8E\x99";
  return conferences;
}

class LinuxConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.write_board(board_conferences());
    for (const char* term : {"linux", "xterm-256color"}) {
      PtyOptions options;
      options.dir = board.dir();
      options.env = {{"TERM", term}, {"LANG", "C.UTF-8"}};
      screens.push_back(std::make_unique<PtyScreen>(options));
    }
  }

  // The same key on both, and both screens shown once `row` holds `text`.
  void press(const std::string& key, int row, const std::string& text) {
    for (auto& screen : screens) {
      screen->send(key);
    }
    wait_for(row, text);
  }
  void wait_for(int row, const std::string& text) {
    for (auto& screen : screens) {
      ASSERT_TRUE(screen->wait_for_text(row, text)) << screen->row_text(row);
      screen->settle();
    }
  }

  // Every cell and the cursor of the console's replay against the xterm.
  void expect_same(const char* when) {
    const ConsoleCells console(screens[0]->raw_output());
    const PtyScreen& xterm = *screens[1];
    int mismatches = 0;
    std::string first;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const Look want = on_xterm(xterm, row, col);
        const Look got = on_console(console, row, col);
        if (!(got == want) && ++mismatches <= 3) {
          first += "\n  cell " + std::to_string(row) + "," + std::to_string(col) + ": console " +
                   describe(got) + ", xterm " + describe(want);
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << when << ":" << first;
    EXPECT_EQ(console.cursor_row(), xterm.cursor_row()) << when;
    EXPECT_EQ(console.cursor_col(), xterm.cursor_col()) << when;
  }

  Board board;
  std::vector<std::unique_ptr<PtyScreen>> screens;  // the console, the xterm
};

const std::string pgdn = "\x1b[6~";
const std::string pgup = "\x1b[5~";

TEST_F(LinuxConsoleTest, ShowsEveryCellAsAnXtermDoes) {
  wait_for(24, "Top Of List");
  expect_same("first page");
  press(pgdn, 24, "Any key to continue or");
  expect_same("PgDn");
  // The page before was left in the prompt's blinking colour.
  press(pgup, 24, "Top Of List");
  expect_same("PgUp");
  press(pgdn, 24, "Any key to continue or");
  press(pgdn, 24, "End of file");
  expect_same("the end page");
  press(pgup, 24, "Any key to continue or");
  press("\x1b", 1, "PLIXEN");
  for (auto& screen : screens) {
    EXPECT_EQ(screen->wait_exit(), 0);
  }
  expect_same("Esc at a page prompt");
}

// The console's rules themselves, as the replay applies them.
TEST(ConsoleCellsTest, BrightIsBoldAndAnEraseKeepsBlinking) {
  EXPECT_EQ(console_sgr("\x1b[0;91;40mA\x1b[97m\x1b[m"), "\x1b[0;1;31;40mA\x1b[1;37m\x1b[m");
  // A bright red, then grey: 37 leaves the bold, so B shows white.
  const ConsoleCells bold("\x1b[91mA\x1b[37mB\x1b[22mC");
  EXPECT_EQ(bold.at(1, 1).shown_foreground(), 12);
  EXPECT_EQ(bold.at(1, 2).shown_foreground(), 15);
  EXPECT_EQ(bold.at(1, 3).shown_foreground(), 7);
  // Cleared in a blinking pen: every blank shows a bright background.
  const ConsoleCells blinking("\x1b[5;37;44m\x1b[2J\x1b[25mx\x1b[K");
  EXPECT_EQ(blinking.at(10, 10).shown_background(), 9);
  EXPECT_EQ(blinking.at(1, 1).shown_background(), 1);
  EXPECT_EQ(blinking.at(1, 2).shown_background(), 1);
}

}  // namespace
}  // namespace plixen::test
