#include "console/terminal_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "support/shown_bytes.h"
#include "support/vterm_cells.h"
#include "support/written_cells.h"

namespace plixen {
namespace {

using test::decode_utf8;
using test::WrittenCell;
using test::WrittenCells;

// A terminal emulator the writer's bytes are fed into, read back as PC
// colour numbers. It counts lines pushed off the top: the writer must never
// make the terminal scroll. With `line_feed` crlf, a line feed reaches it as
// CR LF, as a line discipline with ONLCR passes it on.
class Terminal {
 public:
  Terminal(int rows = screen_rows, int cols = screen_cols, LineFeed line_feed = LineFeed::unknown)
      : rows_(rows), cols_(cols), line_feed_(line_feed) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      ++static_cast<Terminal*>(user)->scrolled_;
      return 1;
    };
    callbacks_.bell = [](void* user) {
      ++static_cast<Terminal*>(user)->bells_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void feed(const std::string& bytes) {
    std::string wire;
    for (const char c : bytes) {
      if (c == '\n' && line_feed_ == LineFeed::crlf) {
        wire += '\r';
      }
      wire += c;
    }
    vterm_input_write(vt_, wire.data(), wire.size());
  }

  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
  std::uint32_t glyph(int row, int col) const {
    const std::uint32_t ch = cell(row, col).chars[0];
    return ch == 0 ? U' ' : ch;
  }
  int cursor_row() const { return cursor().row + 1; }
  int cursor_col() const { return cursor().col + 1; }
  int scrolled() const { return scrolled_; }
  int bells() const { return bells_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  int rows_;
  int cols_;
  LineFeed line_feed_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int scrolled_ = 0;
  int bells_ = 0;
};

// The first of the model's rows a terminal of `rows` rows shows: the
// window that holds the cursor, as low as the cursor allows.
int first_row_shown(int rows, const ScreenModel& m) {
  if (rows >= screen_rows) return 1;
  return std::clamp(m.cursor_row() - rows + 1, 1, screen_rows - rows + 1);
}

// What a person sees must match the model: glyph, colours, blinking (on a
// blank only its background: nothing shows a blank's foreground, and a
// blank never blinks, as some terminals show blinking as a bright
// background), and the cursor where the model has it.
void expect_shows(const Terminal& t, const ScreenModel& m) {
  int mismatches = 0;
  const int top = first_row_shown(t.rows(), m);
  for (int row = 1; row <= std::min(t.rows(), screen_rows); ++row) {
    for (int col = 1; col <= std::min(t.cols(), screen_cols); ++col) {
      const Cell& want = m.cell(row + top - 1, col);
      const VTermScreenCell got = t.cell(row, col);
      // The writer always sets a colour: the terminal's own counts as none (-1).
      const int fg = test::pc_colour(got.fg, -1, VTERM_COLOR_IS_DEFAULT_FG(&got.fg));
      const int bg = test::pc_colour(got.bg, -1, VTERM_COLOR_IS_DEFAULT_BG(&got.bg));
      const std::uint32_t glyph = want.ch == 0 ? U' ' : decode_utf8(cp437_glyph(want.ch));
      const bool blank = test::is_blank_glyph(glyph);
      const bool same = t.glyph(row, col) == glyph && (blank || fg == (want.colour & 15)) &&
                        bg == ((want.colour >> 4) & 7) &&
                        got.attrs.blink == (!blank && (want.colour & 0x80) != 0);
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << " (model row " << row + top - 1
                      << "): want byte " << int(want.ch) << " colour " << int(want.colour)
                      << ", got U+" << std::hex << t.glyph(row, col) << std::dec << " fg " << fg
                      << " bg " << bg << " blink " << got.attrs.blink;
      }
    }
  }
  EXPECT_EQ(t.cursor_row(), m.cursor_row() - top + 1);
  EXPECT_EQ(t.cursor_col(), std::min(m.cursor_col(), t.cols()));
  EXPECT_EQ(t.scrolled(), 0) << "the terminal scrolled by itself";
}

std::string render(TerminalWriter& w, ScreenModel& m) {
  std::string out;
  w.render(m, out);
  return out;
}

// Every byte goes out as a glyph: the only control bytes in the stream are
// the escapes that start a CSI sequence, BEL for a bell, and CR and LF as
// cursor moves where the terminal's line discipline is known.
void expect_no_raw_controls(const std::string& out, LineFeed line_feed = LineFeed::unknown) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    const bool line_end = (b == '\r' || b == '\n') && line_feed != LineFeed::unknown;
    if (b == 0x1b) {
      ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '[') << "bare ESC at " << i;
    } else {
      ASSERT_TRUE((b >= 0x20 && b != 0x7f) || b == '\a' || line_end)
          << "raw control " << int(b) << " at " << i;
    }
  }
}

// A screen of every shown byte in many colours, the last cell included.
void fill_everything(ScreenModel& m) {
  m.clear_screen();
  int n = 0;
  for (int row = 1; row <= screen_rows; ++row) {
    m.move_cursor(row, 1);
    for (int col = 1; col <= screen_cols; ++col, ++n) {
      int ch = n % 256;
      if (ch == 7 || (ch >= 9 && ch <= 13) || (ch >= 28 && ch <= 31)) {
        ch = n % 200 + 40;  // these codes act instead of showing
      }
      m.set_colour(n % 32, (n / 32) % 16);
      m.write_text(std::string(1, static_cast<char>(ch)));
    }
  }
}

TEST(TerminalWriterTest, FullScreenOfEveryGlyphAndColourRoundTrips) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  fill_everything(m);
  ASSERT_TRUE(m.past_row_end());
  const std::string out = render(w, m);
  expect_no_raw_controls(out);
  t.feed(out);
  expect_shows(t, m);
  EXPECT_EQ(t.cursor_row(), 25);
  EXPECT_EQ(t.cursor_col(), 80);
}

TEST(TerminalWriterTest, GlyphsOfTheCharacterSet) {
  const struct {
    std::uint8_t code;
    std::uint32_t shown;
  } cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {8, U'\u25D8'},   {13, U'\u266A'},
      {27, U'\u2190'},  {31, U'\u25BC'},  {'A', U'A'},      {127, U'\u2302'}, {128, U'\u00C7'},
      {176, U'\u2591'}, {196, U'\u2500'}, {219, U'\u2588'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_utf8(cp437_glyph(c.code)), c.shown) << int(c.code);
  }
}

TEST(TerminalWriterTest, ColoursGoOutAsSgrWithOnlyChangedAttributes) {
  ScreenModel m;
  TerminalWriter w;
  m.clear_screen();
  m.set_colour(1, 0);
  m.write_text("b");
  std::string out = render(w, m);
  // The clear's blanks take the foreground of the glyph after them.
  EXPECT_EQ(out, "\x1b[0;34;40m\x1b[H\x1b[Jb");

  const struct {
    int fg, bg;
    const char* sgr;  // from blue on black
  } cases[] = {
      {4, 0, "\x1b[31m"},         {6, 0, "\x1b[33m"},        {14, 0, "\x1b[93m"},
      {8, 0, "\x1b[90m"},         {1, 1, "\x1b[44m"},        {1, 12, "\x1b[41m"},
      {16 + 10, 0, "\x1b[5;92m"}, {16 + 1, 3, "\x1b[5;46m"}, {0, 0, "\x1b[30m"},
  };
  for (const auto& c : cases) {
    ScreenModel from;
    TerminalWriter writer;
    from.clear_screen();
    from.set_colour(1, 0);
    from.write_text("b");
    render(writer, from);
    from.set_colour(c.fg, c.bg);
    from.write_text("c");
    EXPECT_EQ(render(writer, from), std::string(c.sgr) + "c") << c.fg << " on " << c.bg;
  }

  m.set_colour(16 + 14, 1);
  m.write_text("x");
  EXPECT_EQ(render(w, m), "\x1b[5;93;44mx");
  m.set_colour(14, 1);
  m.write_text("y");
  EXPECT_EQ(render(w, m), "\x1b[25my");
}

TEST(TerminalWriterTest, NothingChangedSendsNothing) {
  ScreenModel m;
  TerminalWriter w;
  fill_everything(m);
  render(w, m);
  EXPECT_EQ(render(w, m), "");
  // The same byte in the same colours over itself, and the cursor back in place.
  const Cell old = m.cell(5, 5);
  m.set_colour((old.colour & 15) + ((old.colour & 0x80) ? 16 : 0), (old.colour >> 4) & 7);
  m.move_cursor(5, 5);
  m.write_text(std::string(1, static_cast<char>(old.ch)));
  m.move_cursor(25, 80);
  EXPECT_EQ(render(w, m), "");
}

TEST(TerminalWriterTest, SmallChangesGiveSmallOutput) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  fill_everything(m);
  t.feed(render(w, m));

  m.move_cursor(10, 20);
  m.set_colour(15, 4);
  m.write_text("Hello");
  std::string out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
  EXPECT_NE(out.find("Hello"), std::string::npos);
  EXPECT_LE(out.size(), 30u) << out;

  // The next cell along needs no cursor move at all.
  m.write_text("!");
  out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
  EXPECT_EQ(out, "!");

  // Two changes a cell apart: the cell between goes out again as its glyph
  // rather than a cursor move, when it already shows in the current colours
  // (a blank in any foreground). The blanks kept the pen's foreground, so
  // the letter sets its own.
  m.move_cursor(12, 1);
  m.set_colour(7, 0);
  m.write_text("  ");
  t.feed(render(w, m));
  m.move_cursor(12, 1);
  m.write_text("a");
  m.move_cursor(12, 3);
  m.write_text("c");
  out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
  EXPECT_EQ(out, "\x1b[2D\x1b[37ma c");  // two left from where the blanks left it
}

TEST(TerminalWriterTest, ClearBecomesOneEraseNotTwoThousandCells) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  fill_everything(m);
  t.feed(render(w, m));
  m.set_colour(16 + 14, 2);
  m.clear_screen();
  m.write_text("Hi");
  const std::string out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
  // Home, then an erase to the end: never an erase of the whole display,
  // which some terminals copy into their scrollback. It erases without
  // blinking, which only the glyphs take.
  EXPECT_EQ(out, "\x1b[42m\x1b[H\x1b[J\x1b[5;93mHi");
}

TEST(TerminalWriterTest, LastCellIsWrittenWithoutScrolling) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  m.clear_screen();
  m.write_text("top");
  m.move_cursor(25, 80);
  m.write_text("Z");
  t.feed(render(w, m));
  expect_shows(t, m);
  EXPECT_EQ(t.glyph(1, 1), U't');
  EXPECT_EQ(t.glyph(25, 80), U'Z');

  // The model then scrolls its text area; the terminal is redrawn, not scrolled.
  m.write_text("*");
  t.feed(render(w, m));
  expect_shows(t, m);
  EXPECT_EQ(t.glyph(24, 1), U'*');
  EXPECT_EQ(t.glyph(25, 80), U'Z');
}

TEST(TerminalWriterTest, BellsGoOutAsBel) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  m.clear_screen();
  m.write_text("\a\a");
  t.feed(render(w, m));
  EXPECT_EQ(t.bells(), 2);
  EXPECT_EQ(render(w, m).find('\a'), std::string::npos);
}

TEST(TerminalWriterTest, BeginHidesAndFinishResetsAndShowsCursorWhereOutputStopped) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  // What the terminal shows goes up into its scrollback: a line feed from
  // its last row for every row it has, as vertical tabs, one byte each on
  // the wire whatever the line discipline does with a line feed.
  for (const int rows : {25, 40}) {
    Terminal shell(rows, 132, LineFeed::crlf);
    for (int i = 1; i <= rows + 5; ++i) shell.feed("line " + std::to_string(i) + "\n");
    shell.feed("prompt$ ");
    const int before = shell.scrolled();
    const std::string start =
        TerminalWriter(TerminalCapabilities{rows, 132, LineFeed::crlf}).begin();
    EXPECT_EQ(start, "\x1b[?25l\x1b[" + std::to_string(rows) + "H" +
                         std::string(static_cast<std::size_t>(rows), '\v'));
    shell.feed(start);
    EXPECT_EQ(shell.scrolled() - before, rows) << "every row shown, the prompt's too";
    EXPECT_EQ(shell.glyph(1, 1), U' ');
  }
  m.clear_screen();
  m.set_colour(12, 1);
  m.write_text("bye\r\n");
  const std::string out = w.finish(m);
  t.feed(out);
  expect_shows(t, m);
  EXPECT_EQ(out.substr(out.size() - 10), "\x1b[0m\x1b[?25h");
  EXPECT_EQ(t.cursor_row(), 3);
  EXPECT_EQ(t.cursor_col(), 1);
}

TEST(TerminalWriterTest, FirstRenderLeavesCellsTheProgramNeverTouched) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  t.feed("shell prompt$ ");
  m.move_cursor(2, 5);
  m.write_text("x");
  t.feed(render(w, m));
  EXPECT_EQ(t.glyph(1, 1), U's');
  EXPECT_EQ(t.glyph(1, 13), U'$');
  EXPECT_EQ(t.glyph(2, 5), U'x');
}

// An erase runs to the terminal's edge, so on a terminal wider than the
// screen a row's blank end is drawn, not erased: what the terminal showed
// right of column 80 stays.
TEST(TerminalWriterTest, WiderTerminalKeepsWhatLiesBeyondTheScreen) {
  ScreenModel m;
  TerminalWriter w(TerminalCapabilities{screen_rows, 100, LineFeed::crlf});
  Terminal t(screen_rows, 100, LineFeed::crlf);
  t.feed("\x1b[5;90Hkept");
  m.move_cursor(5, 1);
  m.write_text("abc" + std::string(77, ' '));
  m.move_cursor(5, 1);
  t.feed(render(w, m));
  m.move_cursor(5, 1);
  m.write_text(std::string(80, ' '));
  m.move_cursor(5, 1);
  const std::string out = render(w, m);
  t.feed(out);
  EXPECT_EQ(out, "   \r");  // the three letters blanked, the cursor back
  EXPECT_EQ(t.glyph(5, 1), U' ');
  EXPECT_EQ(t.glyph(5, 90), U'k');
}

TEST(TerminalWriterTest, InvalidateRepaintsEverything) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  fill_everything(m);
  m.move_cursor(24, 1);
  m.set_colour(7, 1);
  m.write_text("\r\r\r");  // some blank rows to repaint too
  t.feed(render(w, m));
  t.feed("\x1b[0m\x1b[2J\x1b[Hwhat the shell printed while we were stopped\r\n$ fg\r\n");
  w.invalidate();
  const std::string out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
}

// A terminal with fewer rows shows the window of rows that holds the
// cursor, and the columns that fit.
TEST(TerminalWriterTest, SmallerTerminalShowsTheRowsThatHoldTheCursor) {
  ScreenModel m;
  TerminalWriter w(TerminalCapabilities{20, 60, LineFeed::unknown});
  Terminal t(20, 60);
  fill_everything(m);
  m.move_cursor(24, 1);  // a prompt's row: rows 5 to 24 show
  t.feed(render(w, m));
  expect_shows(t, m);
  EXPECT_EQ(t.cursor_row(), 20);

  m.move_cursor(3, 1);  // back near the top: rows 1 to 20
  t.feed(render(w, m));
  expect_shows(t, m);

  m.move_cursor(25, 1);
  m.write_text("unseen");
  m.move_cursor(3, 70);
  m.write_text("unseen");
  m.move_cursor(4, 1);
  EXPECT_EQ(render(w, m), "\x1b[B");
}

// A row of the listing's kind: the same layout on every page, different
// names and numbers in it.
void listing_page(ScreenModel& m, int first, int prompt_colour) {
  m.clear_screen();
  m.set_colour(7);
  m.write_text("Long Name                        QWK  Typ File     Handle?    Net Val\r\r");
  for (int n = first; n < first + 20; ++n) {
    char name[40];
    std::snprintf(name, sizeof name, "Conference %04d                 ", n);
    m.set_colour(7);
    m.write_text(name);
    m.set_colour(10);
    m.write_text(std::to_string(1000 + n) + " ");
    m.set_colour(14);
    m.write_text("  P ");
    m.set_colour(13);
    m.write_text(" CONF" + std::to_string(1000 + n) + " ");
    m.set_colour(11);
    m.write_text(n % 3 == 0 ? "Handle     " : "Real Name  ");
    m.set_colour(12);
    m.write_text(n % 4 == 0 ? "Req Val" : "       ");
    m.new_line();
  }
  m.set_colour(prompt_colour);
  m.move_cursor(24, 1);
  m.write_text("Any key to continue or");
  m.set_colour(23);
  m.write_text(" PgUp ");
}

// A cleared and redrawn model that mostly shows what the terminal already
// does goes out as its differences, with no clear.
TEST(TerminalWriterTest, PageFlipSendsOnlyTheDifferences) {
  ScreenModel m;
  TerminalWriter w(TerminalCapabilities{screen_rows, screen_cols, LineFeed::crlf});
  Terminal t(screen_rows, screen_cols, LineFeed::crlf);
  listing_page(m, 1, 10);
  const std::string first = render(w, m);
  t.feed(first);
  expect_shows(t, m);
  listing_page(m, 21, 10);  // cleared in the blinking colour the prompt left
  t.feed(render(w, m));
  expect_shows(t, m);
  listing_page(m, 41, 10);
  const std::string flip = render(w, m);
  t.feed(flip);
  expect_shows(t, m);
  EXPECT_EQ(flip.find("\x1b[2J"), std::string::npos) << flip;
  EXPECT_LT(flip.size() * 5, first.size() * 3) << flip;
  // Cells that the flip leaves as they were are not sent again.
  EXPECT_EQ(flip.find("Conference"), std::string::npos) << flip;
}

// Most of the screen turning blank is a clear, in the blanks' colours, and
// the few cells that differ from those drawn over it.
TEST(TerminalWriterTest, ClearWhereItIsCheaper) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  listing_page(m, 1, 10);
  t.feed(render(w, m));
  m.set_colour(7, 1);
  m.clear_screen();
  m.set_colour(11);
  m.write_text("PLIXEN\r\n");
  m.move_cursor(12, 70);
  m.set_colour(14, 2);
  m.write_text("   ");  // blanks in colours of their own
  const std::string out = render(w, m);
  t.feed(out);
  expect_shows(t, m);
  // From the prompt's blinking grey on black: blinking off, blue background,
  // and the foreground of the text after the clear; the green blanks keep it.
  EXPECT_EQ(out, "\x1b[0;96;44m\x1b[H\x1b[JPLIXEN\x1b[12;70H\x1b[42m   ");
}

// Between two changed cells of a row the writer either moves the cursor or
// draws the cells in between again, whichever is fewer bytes with the pen
// set for the next change.
TEST(TerminalWriterTest, GapIsJumpedOrRewrittenByItsCost) {
  const struct {
    const char* name;
    int gap;             // cells between the two changes
    int gap_foreground;  // the gap's colour (the changes are in 7)
    std::uint8_t glyph;  // what the gap holds
    const char* expected;
  } cases[] = {
      {"one blank", 1, 7, ' ', "a c"},
      {"three letters", 3, 7, 'x', "axxxc"},
      {"four letters cost as much as the jump", 4, 7, 'x', "a\x1b[4Cc"},
      {"ten letters", 10, 7, 'x', "a\x1b[10Cc"},
      {"one cell in another colour", 1, 12, 'x', "\x1b[37ma\x1b[Cc"},
      {"two box-drawing cells, three bytes each", 2, 7, 196, "a\x1b[2Cc"},
      {"a blank and a letter", 2, 7, ' ', "a  c"},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    TerminalWriter w;
    Terminal t;
    m.clear_screen();
    m.move_cursor(5, 2);
    m.set_colour(c.gap_foreground);
    m.write_text(std::string(static_cast<std::size_t>(c.gap), static_cast<char>(c.glyph)));
    m.move_cursor(5, 1);
    t.feed(render(w, m));
    m.set_colour(7);
    m.write_text("a");
    m.move_cursor(5, 2 + c.gap);
    m.write_text("c");
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// A blank shows no foreground, so it is drawn in whichever costs least:
// the pen's as it stands, or the next glyph's where the background changes
// anyway. A change that only a glyph needs waits for that glyph.
TEST(TerminalWriterTest, BlanksTakeTheCheapestForeground) {
  struct Piece {
    const char* text;
    int fg, bg;
  };
  const struct {
    const char* name;
    std::vector<Piece> row;  // from column 1 of row 5, over a clear in 7 on 0
    const char* expected;
  } cases[] = {
      {"blanks between two colours keep the pen",
       {{"a", 10, 0}, {"   ", 7, 0}, {"b", 11, 0}},
       "\x1b[92ma   \x1b[96mb"},
      {"a change of foreground waits for the glyph",
       {{"a", 10, 0}, {"  ", 7, 0}, {"b", 7, 0}},
       "\x1b[92ma  \x1b[37mb"},
      {"blanks on another background take the next glyph's foreground",
       {{"a", 10, 0}, {"  ", 7, 1}, {"b", 11, 1}},
       "\x1b[92ma\x1b[96;44m  b"},
      {"blanks leading a glyph of their own background",
       {{"  ", 7, 1}, {"b", 12, 1}},
       "\x1b[91;44m  b"},
      {"a no-break space is a blank too",
       {{"a", 10, 0}, {"\xff", 7, 0}, {"b", 11, 0}},
       "\x1b[92ma\xc2\xa0\x1b[96mb"},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    TerminalWriter w;
    Terminal t;
    m.clear_screen();
    m.move_cursor(1, 1);
    t.feed(render(w, m));  // pen: 7 on 0
    m.move_cursor(5, 1);
    int width = 0;
    for (const Piece& piece : c.row) {
      m.set_colour(piece.fg, piece.bg);
      m.write_text(piece.text);
      width += static_cast<int>(std::string_view(piece.text).size());
    }
    m.move_cursor(5, 1 + width);
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    EXPECT_EQ(out, "\x1b[5H" + std::string(c.expected)) << c.name;
  }
}

// A blank whose foreground alone differs already shows as it should and is
// not sent again, until the last render: the cursor, shown from then on,
// may take its colours from the cell it stands on, so that cell is drawn
// in its own.
TEST(TerminalWriterTest, OnlyTheCursorShowsABlanksForeground) {
  ScreenModel m;
  TerminalWriter w;
  Terminal t;
  m.clear_screen();
  m.move_cursor(3, 1);
  m.set_colour(10);
  m.write_text("ab");
  m.set_colour(7);
  m.write_text("   ");
  m.set_colour(11);
  m.write_text("c");
  t.feed(render(w, m));
  ASSERT_EQ(test::pc_colour(t.cell(3, 4).fg, -1, false), 10) << "the blanks kept the pen";

  m.move_cursor(3, 3);
  m.set_colour(12);
  m.write_text(" ");  // a blank in another foreground
  m.move_cursor(3, 4);
  const std::string moved = render(w, m);
  t.feed(moved);
  EXPECT_EQ(moved, "\x1b[3D") << "nothing to draw, only the cursor to move";

  const std::string out = w.finish(m);
  t.feed(out);
  expect_shows(t, m);
  const VTermScreenCell under_cursor = t.cell(3, 4);
  EXPECT_EQ(test::pc_colour(under_cursor.fg, -1, false), 7) << out;
  EXPECT_EQ(test::pc_colour(t.cell(3, 3).fg, -1, false), 10) << "a blank the cursor is not on";
  EXPECT_EQ(out, "\x1b[37m \x1b[D\x1b[0m\x1b[?25h");
}

// The same in the last column, where a blank written leaves a wrap
// pending and the cursor has to come back onto it: the cell the cursor
// ends on shows its own colours, its foreground and its background, and
// the cursor stands on it.
TEST(TerminalWriterTest, TheBlankUnderTheFinalCursorInTheLastColumnTakesItsOwnColours) {
  for (const LineFeed line_feed : {LineFeed::unknown, LineFeed::as_is, LineFeed::crlf}) {
    SCOPED_TRACE(static_cast<int>(line_feed));
    TerminalCapabilities caps;
    caps.line_feed = line_feed;
    ScreenModel m;
    TerminalWriter w(caps);
    Terminal t(25, 80, line_feed);
    m.clear_screen();
    m.move_cursor(5, 78);
    m.set_colour(14, 1);
    m.write_text("x  ");
    t.feed(render(w, m));

    m.move_cursor(5, 80);
    m.set_colour(12, 4);
    m.write_text(" ");  // a blank in other colours, background too
    m.move_cursor(5, 80);
    m.set_colour(12, 2);
    m.move_cursor(5, 79);
    m.write_text(" ");  // and one in a foreground of its own
    m.move_cursor(5, 80);
    const std::string out = render(w, m) + w.finish(m);
    t.feed(out);
    expect_shows(t, m);
    EXPECT_EQ(test::pc_colour(t.cell(5, 80).fg, -1, false), 12) << test::shown(out);
    EXPECT_EQ(test::pc_colour(t.cell(5, 80).bg, -1, false), 4) << test::shown(out);
    EXPECT_EQ(t.cursor_row(), 5);
    EXPECT_EQ(t.cursor_col(), 80);
  }
}

// The final cursor move, the shortest of an absolute position, steps, and
// CR and LF where the line discipline's handling of them is known.
TEST(TerminalWriterTest, CursorTakesTheShortestMove) {
  const struct {
    LineFeed line_feed;
    int from_row, from_col, to_row, to_col;
    const char* expected;
  } cases[] = {
      {LineFeed::unknown, 5, 5, 5, 2, "\x1b[3D"},
      {LineFeed::crlf, 5, 5, 5, 1, "\r"},
      {LineFeed::unknown, 5, 5, 6, 1, "\x1b[6H"},
      {LineFeed::crlf, 5, 5, 6, 1, "\n"},
      {LineFeed::as_is, 5, 5, 6, 5, "\n"},
      {LineFeed::as_is, 5, 5, 6, 1, "\n\r"},
      {LineFeed::crlf, 12, 70, 13, 14, "\n\x1b[13C"},
      {LineFeed::unknown, 12, 70, 13, 14, "\x1b[13;14H"},
      {LineFeed::crlf, 5, 40, 5, 2, "\r\x1b[C"},
      {LineFeed::crlf, 5, 5, 20, 5, "\x1b[15B"},
      {LineFeed::crlf, 20, 5, 2, 7, "\x1b[2;7H"},
      {LineFeed::unknown, 20, 5, 19, 5, "\x1b[A"},
      {LineFeed::unknown, 20, 5, 1, 1, "\x1b[H"},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    TerminalWriter w(TerminalCapabilities{screen_rows, screen_cols, c.line_feed});
    Terminal t(screen_rows, screen_cols, c.line_feed);
    m.clear_screen();
    m.move_cursor(c.from_row, c.from_col);
    t.feed(render(w, m));
    m.move_cursor(c.to_row, c.to_col);
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    EXPECT_EQ(out, c.expected) << c.from_row << "," << c.from_col << " to " << c.to_row << ","
                               << c.to_col;
  }
}

// After a glyph in the last column a terminal with am and xenl keeps the
// cursor there with a wrap pending, and a carriage return (the line
// discipline's before a line feed, with ONLCR) takes it to column 1 of the
// same row. Elsewhere, or with the line discipline unknown, the next move
// is an absolute one. A glyph sent straight after the one in the last
// column needs no move at all: it wraps to the next row by itself. The
// replay (libvterm keeps the wrap pending) must agree.
TEST(TerminalWriterTest, MovesFromAPendingWrap) {
  const struct {
    bool newline_glitch;
    LineFeed line_feed;
    int to_row, to_col;  // the next cell drawn, or with to_col 0 the cursor's place
    const char* expected;
  } cases[] = {
      {true, LineFeed::crlf, 6, 1, ""},  // wraps by itself
      {true, LineFeed::as_is, 6, 1, ""},
      {true, LineFeed::unknown, 6, 1, ""},
      {false, LineFeed::crlf, 6, 1, ""},
      {true, LineFeed::crlf, 6, 2, "\n\x1b[C"},
      {true, LineFeed::as_is, 6, 5, "\x1b[6;5H"},  // "\r\n\x1b[4C" is no shorter
      {true, LineFeed::crlf, 7, 1, "\x1b[7H"},     // two CR LFs are as long
      {true, LineFeed::crlf, -5, 1, "\r"},         // the same row
      {true, LineFeed::as_is, -5, 2, "\r\x1b[C"},
      {true, LineFeed::crlf, -2, 1, "\x1b[2H"},
      {true, LineFeed::crlf, -6, 1, "\n"},  // only the cursor goes there: no glyph wraps it
      {true, LineFeed::as_is, -6, 1, "\r\n"},
      {true, LineFeed::unknown, -6, 1, "\x1b[6H"},
      {true, LineFeed::unknown, -5, 1, "\x1b[5H"},
      {false, LineFeed::crlf, 6, 2, "\x1b[6;2H"},
      {false, LineFeed::as_is, -6, 1, "\x1b[6H"},
      {false, LineFeed::as_is, -5, 1, "\x1b[5H"},
  };
  for (const auto& c : cases) {
    TerminalCapabilities caps{screen_rows, screen_cols, c.line_feed};
    caps.newline_glitch = c.newline_glitch;
    ScreenModel m;
    TerminalWriter w(caps);
    Terminal t(screen_rows, screen_cols, c.line_feed);
    m.clear_screen();
    t.feed(render(w, m));
    m.move_cursor(5, 80);
    m.write_text("X");
    if (c.to_row > 0) {
      m.move_cursor(c.to_row, c.to_col);
      m.write_text("Y");
    } else {
      m.move_cursor(-c.to_row, c.to_col);
    }
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    const std::size_t after = out.find('X') + 1;
    const std::size_t end = c.to_row > 0 ? out.find('Y') : out.size();
    EXPECT_EQ(out.substr(after, end - after), c.expected)
        << "xenl " << c.newline_glitch << ", line feed " << static_cast<int>(c.line_feed) << ", to "
        << c.to_row << "," << c.to_col;
  }
}

// The terminal wraps a glyph to the next row by itself only where it has
// am, the glyph before stood in its last column and nothing is sent in
// between: a colour change that a blank in the last column can take goes
// before that blank; one that it cannot, or a switch of character set,
// makes it a move again.
TEST(TerminalWriterTest, AGlyphWrapsByItselfOnlyWhereNothingComesBetween) {
  const struct {
    const char* what;
    bool automatic_margins;
    int cols;          // the terminal's
    const char* last;  // row 5, columns 79 and 80, grey on black
    int next_foreground, next_background;
    const char* next;      // row 6 from column 1
    const char* expected;  // sent from "W" up to "Y"
  } cases[] = {
      {"same colours", true, 80, "WX", 7, 0, "Y", "WXY"},
      {"a foreground a blank takes first", true, 80, "W ", 14, 0, "Y", "W\x1b[93m Y"},
      {"a foreground a glyph needs", true, 80, "WX", 14, 0, "Y", "WX\n\x1b[93mY"},
      {"a background a blank cannot take", true, 80, "W ", 14, 1, "Y", "W \n\x1b[93;44mY"},
      {"the line-drawing set", true, 80, "WX", 7, 0, "\xc4Y", "WX\n\x1b(0q\x1b(BY"},
      {"no am", false, 80, "WX", 7, 0, "Y", "WX\x1b[6HY"},
      {"a wider terminal", true, 100, "WX", 7, 0, "Y", "WX\nY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalCapabilities caps{screen_rows, c.cols, LineFeed::crlf};
    caps.automatic_margins = c.automatic_margins;
    caps.newline_glitch = c.automatic_margins;
    caps.background_colour_erase = false;  // blanks are drawn, as on screen
    caps.line_drawing_on = "\x1b(0";
    caps.line_drawing_off = "\x1b(B";
    caps.line_drawing['q'] = 'q';
    ScreenModel m;
    TerminalWriter w(caps, GlyphTable("ANSI_X3.4-1968", caps));
    Terminal t(screen_rows, c.cols, LineFeed::crlf);
    m.clear_screen();
    m.move_cursor(5, 79);
    m.write_text("ZZ");  // so that a blank there is drawn
    t.feed(render(w, m));
    m.set_colour(7, 0);
    m.move_cursor(5, 79);
    m.write_text(c.last);
    m.set_colour(c.next_foreground, c.next_background);
    m.move_cursor(6, 1);
    m.write_text(c.next);
    m.move_cursor(1, 1);
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    const std::size_t from = out.find('W');
    const std::size_t to = out.find('Y', from);
    EXPECT_EQ(out.substr(from, to + 1 - from), c.expected);
  }
}

// A row's closing run of blanks in one colour is erased to the row's end
// when that is shorter than drawing the blanks that changed.
TEST(TerminalWriterTest, BlankTailIsErasedWhereThatIsShorter) {
  const struct {
    int blanks;  // at the row's end, where letters stood
    bool erased;
  } cases[] = {{1, false}, {2, false}, {3, true}, {40, true}};  // 3 bytes each way: the erase
  for (const auto& c : cases) {
    ScreenModel m;
    TerminalWriter w;
    Terminal t;
    m.clear_screen();
    m.move_cursor(7, 1);
    m.write_text(std::string(80, 'x'));
    m.move_cursor(1, 1);
    t.feed(render(w, m));
    m.move_cursor(7, 81 - c.blanks);
    m.write_text(std::string(static_cast<std::size_t>(c.blanks), ' '));
    m.move_cursor(1, 1);
    const std::string out = render(w, m);
    t.feed(out);
    expect_shows(t, m);
    EXPECT_EQ(out.find("\x1b[K") != std::string::npos, c.erased) << c.blanks << " blanks: " << out;
  }
}

// Random edits, rendered at random points, on terminals of several sizes and
// line disciplines, now and then after a suspend that leaves the terminal
// showing something else: the terminal must show exactly the model every time.
// One batch of random console operations; `suspend` stands for the shell
// having the terminal meanwhile, and the writer being told so.
void random_batch(ScreenModel& m, std::mt19937& rng, const std::function<void()>& suspend) {
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  for (int op = pick(12) + 1; op > 0; --op) {
    switch (pick(12)) {
      case 0: m.move_cursor(pick(25) + 1, pick(80) + 1); break;
      case 1: m.set_colour(pick(32), pick(16)); break;
      case 2: m.new_line(); break;
      case 3:
        if (pick(20) == 0) m.clear_screen();
        break;
      case 4: m.write_text(std::string(static_cast<std::size_t>(pick(90)), ' ')); break;
      case 5:
        if (pick(10) == 0) listing_page(m, pick(200), pick(16));
        break;
      case 6:
        if (pick(40) == 0) suspend();
        break;
      default: {
        std::string text;
        for (int n = pick(40); n > 0; --n) {
          text += static_cast<char>(pick(256));
        }
        m.write_text(text);
      }
    }
  }
}

constexpr const char* shell_meanwhile = "\x1b[0;1;4m\x1b[2J\x1b[Hjobs\r\n$ fg\r\n\x1b[7m";

TEST(TerminalWriterTest, RandomEditsKeepTerminalInStep) {
  const struct {
    int rows, cols;
    LineFeed line_feed;
  } terminals[] = {
      {25, 80, LineFeed::unknown}, {25, 80, LineFeed::crlf},  {25, 72, LineFeed::as_is},
      {24, 60, LineFeed::crlf},    {30, 100, LineFeed::crlf}, {20, 90, LineFeed::as_is},
  };
  for (const auto& shape : terminals) {
    std::mt19937 rng(20240611u + static_cast<unsigned>(shape.rows * 1000 + shape.cols));
    ScreenModel m;
    TerminalWriter w(TerminalCapabilities{shape.rows, shape.cols, shape.line_feed});
    Terminal t(shape.rows, shape.cols, shape.line_feed);
    m.clear_screen();
    for (int batch = 0; batch < 300; ++batch) {
      random_batch(m, rng, [&] {
        t.feed(shell_meanwhile);
        w.invalidate();
      });
      const std::string out = render(w, m);
      expect_no_raw_controls(out, shape.line_feed);
      t.feed(out);
      expect_shows(t, m);
      if (HasFailure()) {
        FAIL() << "after batch " << batch << " on " << shape.rows << "x" << shape.cols;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Terminals that are not xterms: without bce, without colour, with a
// line-drawing set for a character set that lacks box drawing.

// What libvterm shows for a VT100 line-drawing letter.
std::string line_drawing_glyph(char letter) {
  switch (letter) {
    case 'a': return "\u2592";
    case 'j': return "\u2518";
    case 'k': return "\u2510";
    case 'l': return "\u250c";
    case 'm': return "\u2514";
    case 'n': return "\u253c";
    case 'q': return "\u2500";
    case 't': return "\u251c";
    case 'u': return "\u2524";
    case 'v': return "\u2534";
    case 'w': return "\u252c";
    case 'x': return "\u2502";
    default: return std::string(1, letter);
  }
}

// The glyph a code shows as through `glyphs` (ASCII or UTF-8 bytes).
std::string shown_glyph(const GlyphTable& glyphs, std::uint8_t ch) {
  const Glyph& glyph = glyphs[ch];
  return glyph.line_drawing ? line_drawing_glyph(glyph.bytes[0]) : std::string(glyph.text());
}

TerminalCapabilities screen_like() {
  TerminalCapabilities caps;
  caps.background_colour_erase = false;
  caps.colours = 8;
  caps.line_drawing_enable = "\x1b(B\x1b)0";
  // Made as strings first: assigning these one-byte literals draws a false
  // -Wrestrict from GCC 12's optimiser.
  caps.line_drawing_on = std::string("\x0e");
  caps.line_drawing_off = std::string("\x0f");
  caps.line_drawing = line_drawing_table("``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~");
  return caps;
}

TerminalCapabilities without_colour() {
  TerminalCapabilities caps;
  caps.colours = 0;
  return caps;
}

// Every SGR holds only reset and blinking: no colour parameter at all.
void expect_no_colour_parameters(const std::string& out) {
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < out.size() &&
           (std::isdigit(static_cast<unsigned char>(out[end])) || out[end] == ';'))
      ++end;
    if (end >= out.size() || out[end] != 'm') continue;
    std::string params = out.substr(at + 2, end - at - 2);
    std::size_t from = 0;
    while (from <= params.size()) {
      const std::size_t semi = std::min(params.find(';', from), params.size());
      const std::string p = params.substr(from, semi - from);
      EXPECT_TRUE(p.empty() || p == "0" || p == "5" || p == "25") << "SGR parameter " << p;
      from = semi + 1;
    }
  }
}

// Every cell the terminal shows of the model, as a terminal without bce
// shows it: a cell the program touched must have been written after the
// last erase that reached it, in its colours, unless an erase already
// leaves it as wanted (a blank in the terminal's own colours, on a
// terminal without colour). A blank's foreground does not show, so it is
// not compared, and a blank never blinks. These terminals have eight
// colours: a bold base colour shows bright.
void expect_written(const WrittenCells& cells, const ScreenModel& m, const GlyphTable& glyphs,
                    bool colour) {
  int mismatches = 0;
  const int top = first_row_shown(cells.rows(), m);
  for (int row = 1; row <= std::min(cells.rows(), screen_rows); ++row) {
    for (int col = 1; col <= std::min(cells.cols(), screen_cols); ++col) {
      if (!m.touched(row + top - 1, col)) continue;
      const Cell& want = m.cell(row + top - 1, col);
      const WrittenCell& got = cells.at(row, col);
      const bool blank = want.ch == 0 || want.ch == ' ';
      const int fg = colour ? want.colour & 15 : -1;
      const int bg = colour ? (want.colour >> 4) & 7 : -1;
      bool same;
      if (!got.written) {
        same = !colour && blank;
      } else {
        same = got.glyph == (blank ? " " : shown_glyph(glyphs, want.ch)) &&
               (glyphs[want.ch].blank || got.shown_foreground() == fg) && got.background == bg &&
               got.blink == (!glyphs[want.ch].blank && (want.colour & 0x80) != 0);
      }
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << ": want byte " << int(want.ch)
                      << " colour " << int(want.colour) << ", got "
                      << (got.written ? "'" + got.glyph + "'" : "nothing written") << " fg "
                      << got.foreground << " bg " << got.background << " blink " << got.blink;
      }
    }
  }
}

TEST(TerminalWriterModesTest, WithoutBceEveryCellIsWrittenInItsColours) {
  ScreenModel m;
  TerminalWriter w(screen_like());
  WrittenCells cells;
  std::string all = w.begin();
  listing_page(m, 1, 10);
  std::string out = render(w, m);
  all += out;
  cells.feed(out);
  expect_written(cells, m, GlyphTable(), true);
  EXPECT_EQ(all.find("\x1b[K"), std::string::npos) << "no erase to the row's end";
  EXPECT_EQ(all.find("\x0e"), std::string::npos) << "UTF-8 needs no line-drawing set";

  // A page flip and a repaint after a suspend: the same.
  listing_page(m, 21, 10);
  cells.feed(render(w, m));
  expect_written(cells, m, GlyphTable(), true);
  cells.feed(shell_meanwhile);
  w.invalidate();
  cells.feed(render(w, m));
  expect_written(cells, m, GlyphTable(), true);
}

TEST(TerminalWriterModesTest, WithoutColourOnlyBlinkingIsSet) {
  ScreenModel m;
  TerminalWriter w(without_colour());
  listing_page(m, 1, 10);
  const std::string out = w.begin() + render(w, m) + w.finish(m);
  expect_no_colour_parameters(out);
  EXPECT_NE(out.find("\x1b[5m"), std::string::npos) << "the blinking PgUp";
  expect_written(WrittenCells(out), m, GlyphTable(), false);
}

TEST(TerminalWriterModesTest, LineDrawingSetIsSwitchedOnlyAroundItsGlyphs) {
  ScreenModel m;
  const TerminalCapabilities caps = xterm_capabilities();
  const GlyphTable ascii("ANSI_X3.4-1968", caps);
  TerminalWriter w(caps, ascii);
  EXPECT_EQ(w.begin(), "\x1b[?25l\x1b[25H" + std::string(25, '\v')) << "an xterm needs no enacs";
  m.clear_screen();
  m.write_text("\xc9\xcd\xcd\xbb AB \xc4\x82");
  const std::string out = render(w, m);
  EXPECT_NE(out.find("\x1b(0lqqk\x1b(B AB \x1b(0q\x1b(B?"), std::string::npos) << out;
  Terminal t;
  t.feed(out);
  EXPECT_EQ(t.glyph(1, 1), U'\u250c');
  EXPECT_EQ(t.glyph(1, 2), U'\u2500');
  EXPECT_EQ(t.glyph(1, 7), U'B');
  EXPECT_EQ(t.glyph(1, 9), U'\u2500');
  EXPECT_EQ(t.glyph(1, 10), U'?');

  // A change next to line drawing: the set is on again only for its glyph.
  m.move_cursor(1, 2);
  m.write_text("-");
  const std::string change = render(w, m);
  EXPECT_EQ(change.find("\x1b(0"), std::string::npos) << change;
  t.feed(change);
  EXPECT_EQ(t.glyph(1, 2), U'-');
  EXPECT_EQ(t.glyph(1, 3), U'\u2500');
}

// Random edits, checked against a replay without bce: the line-drawing set
// (shifted in and out, as GNU screen's entry does it), no bce, no colour,
// and a window of rows, together or apart.
TEST(TerminalWriterModesTest, RandomEditsOnOtherTerminals) {
  struct Mode {
    const char* name;
    TerminalCapabilities caps;
    bool ascii;
  };
  std::vector<Mode> modes = {{"screen", screen_like(), false},
                             {"screen in ASCII", screen_like(), true},
                             {"no colour", without_colour(), false},
                             {"no colour in ASCII", without_colour(), true}};
  Mode small{"screen in ASCII, 20x60", screen_like(), true};
  small.caps.rows = 20;
  small.caps.cols = 60;
  modes.push_back(small);
  for (const Mode& mode : modes) {
    const GlyphTable glyphs = mode.ascii ? GlyphTable("ANSI_X3.4-1968", mode.caps) : GlyphTable();
    std::mt19937 rng(20240612u +
                     static_cast<unsigned>(mode.caps.rows + mode.caps.colours + mode.ascii));
    ScreenModel m;
    TerminalWriter w(mode.caps, glyphs);
    WrittenCells cells(mode.caps.rows, mode.caps.cols);
    cells.feed(w.begin());
    m.clear_screen();
    for (int batch = 0; batch < 300; ++batch) {
      random_batch(m, rng, [&] {
        cells.feed(shell_meanwhile);
        w.invalidate();
      });
      const std::string out = render(w, m);
      if (!mode.caps.has_colour()) expect_no_colour_parameters(out);
      for (const char c : out) {
        const auto b = static_cast<unsigned char>(c);
        ASSERT_FALSE(mode.ascii && b >= 0x80) << "a byte above ASCII, " << int(b);
      }
      cells.feed(out);
      expect_written(cells, m, glyphs, mode.caps.has_colour());
      if (HasFailure()) {
        FAIL() << "after batch " << batch << " in mode " << mode.name;
      }
    }
  }
}

}  // namespace
}  // namespace plixen
