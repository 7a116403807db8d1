#include "console/terminal_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>

namespace plixen {
namespace {

// A terminal emulator the writer's bytes are fed into, read back as PC
// colour numbers. It counts lines pushed off the top: the writer must never
// make the terminal scroll.
class Terminal {
 public:
  Terminal(int rows = screen_rows, int cols = screen_cols) : rows_(rows), cols_(cols) {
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

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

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
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int scrolled_ = 0;
  int bells_ = 0;
};

// ANSI colour index back to the PC number (ANSI 1 red is PC 4, 4 blue is PC 1).
int pc_colour(const VTermColor& c) {
  static constexpr int from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (!VTERM_COLOR_IS_INDEXED(&c)) {
    return -1;  // default or RGB: the writer always sets a colour explicitly
  }
  const int idx = c.indexed.idx;
  return idx < 8 ? from_ansi[idx] : (idx < 16 ? 8 + from_ansi[idx - 8] : -1);
}

std::uint32_t decode_utf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// What a person sees must match the model: glyph, colours, blinking (blinking
// is invisible on a blank, and terminals do not erase with it, so it is only
// compared on glyphs), and the cursor where the model has it.
void expect_shows(const Terminal& t, const ScreenModel& m) {
  int mismatches = 0;
  for (int row = 1; row <= std::min(t.rows(), screen_rows); ++row) {
    for (int col = 1; col <= std::min(t.cols(), screen_cols); ++col) {
      const Cell& want = m.cell(row, col);
      const VTermScreenCell got = t.cell(row, col);
      const std::uint32_t glyph = want.ch == 0 ? U' ' : decode_utf8(cp437_glyph(want.ch));
      const bool blank = glyph == U' ';
      const bool same = t.glyph(row, col) == glyph && pc_colour(got.fg) == (want.colour & 15) &&
                        pc_colour(got.bg) == ((want.colour >> 4) & 7) &&
                        (blank || got.attrs.blink == ((want.colour & 0x80) != 0));
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << ": want byte " << int(want.ch)
                      << " colour " << int(want.colour) << ", got U+" << std::hex
                      << t.glyph(row, col) << std::dec << " fg " << pc_colour(got.fg) << " bg "
                      << pc_colour(got.bg) << " blink " << got.attrs.blink;
      }
    }
  }
  EXPECT_EQ(t.cursor_row(), std::min(m.cursor_row(), t.rows()));
  EXPECT_EQ(t.cursor_col(), std::min(m.cursor_col(), t.cols()));
  EXPECT_EQ(t.scrolled(), 0) << "the terminal scrolled by itself";
}

std::string render(TerminalWriter& w, ScreenModel& m) {
  std::string out;
  w.render(m, out);
  return out;
}

// Every byte goes out as a glyph: the only control bytes in the stream are
// the escapes that start a CSI sequence, and BEL for a bell.
void expect_no_raw_controls(const std::string& out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    if (b == 0x1b) {
      ASSERT_TRUE(i + 1 < out.size() && out[i + 1] == '[') << "bare ESC at " << i;
    } else {
      ASSERT_TRUE((b >= 0x20 && b != 0x7f) || b == '\a') << "raw control " << int(b) << " at " << i;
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
      {0, U' '},     {1, U'\u263A'},  {7, U'\u2022'},  {8, U'\u25D8'},  {13, U'\u266A'},
      {27, U'\u2190'}, {31, U'\u25BC'}, {'A', U'A'},   {127, U'\u2302'}, {128, U'\u00C7'},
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
  EXPECT_EQ(out, "\x1b[0;37;40m\x1b[H\x1b[2J\x1b[34mb");

  const struct {
    int fg, bg;
    const char* sgr;  // from blue on black
  } cases[] = {
      {4, 0, "\x1b[31m"},        {6, 0, "\x1b[33m"},        {14, 0, "\x1b[93m"},
      {8, 0, "\x1b[90m"},        {1, 1, "\x1b[44m"},        {1, 12, "\x1b[41m"},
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
  // rather than a cursor move, when it already shows in the current colours.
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
  EXPECT_EQ(out, "\x1b[2Da c");  // two left from where the blanks left it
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
  EXPECT_EQ(out, "\x1b[5;93;42m\x1b[H\x1b[2JHi");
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
  EXPECT_EQ(w.begin(), "\x1b[?25l");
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

TEST(TerminalWriterTest, SmallerTerminalGetsOnlyWhatFits) {
  ScreenModel m;
  TerminalWriter w(24, 60);
  Terminal t(24, 60);
  fill_everything(m);
  const std::string out = render(w, m);
  t.feed(out);
  expect_shows(t, m);  // compares the 24x60 that fit; cursor clamped to 24,60
  m.move_cursor(25, 1);
  m.write_text("unseen");
  m.move_cursor(3, 70);
  m.write_text("unseen");
  m.move_cursor(3, 1);
  EXPECT_EQ(render(w, m), "\x1b[3H");
}

// Random edits, rendered after each batch: the terminal must keep showing
// exactly the model, however the diff is sent.
TEST(TerminalWriterTest, RandomEditsKeepTerminalInStep) {
  for (const int cols : {80, 72}) {
    std::mt19937 rng(20240611u + static_cast<unsigned>(cols));
    ScreenModel m;
    TerminalWriter w(screen_rows, cols);
    Terminal t(screen_rows, cols);
    m.clear_screen();
    for (int batch = 0; batch < 300; ++batch) {
      const int ops = static_cast<int>(rng() % 12) + 1;
      for (int op = 0; op < ops; ++op) {
        switch (rng() % 10) {
          case 0:
            m.move_cursor(static_cast<int>(rng() % 25) + 1, static_cast<int>(rng() % 80) + 1);
            break;
          case 1:
            m.set_colour(static_cast<int>(rng() % 32), static_cast<int>(rng() % 16));
            break;
          case 2:
            m.new_line();
            break;
          case 3:
            if (rng() % 20 == 0) m.clear_screen();
            break;
          case 4:
            m.write_text(std::string(rng() % 90, ' '));
            break;
          default: {
            std::string text;
            for (std::uint32_t n = rng() % 40; n > 0; --n) {
              text += static_cast<char>(rng() % 256);
            }
            m.write_text(text);
          }
        }
      }
      const std::string out = render(w, m);
      expect_no_raw_controls(out);
      t.feed(out);
      expect_shows(t, m);
      if (HasFailure()) {
        FAIL() << "after batch " << batch << " at width " << cols;
      }
    }
  }
}

}  // namespace
}  // namespace plixen
