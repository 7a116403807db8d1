/*
 * Checks ScreenModel by moving its cursor, setting colours and writing bytes, then reading back
 * cells, cursor, bell count and touched marks. Rows and columns count from 1; rows 1 to 24 are the
 * text area that scrolls, and row 25 lies below it. Many cases turn on the state after a write in
 * column 80: the cursor still reports column 80, past_row_end() is true, and the wrap waits for
 * the next write. Letters written down column 1 make a scroll visible as a shift by one letter.
 * Each case builds its own model, so nothing carries over from one to the next.
 */
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <string>

namespace plixen {
namespace {

// The string index is the column less one, so substr(77) on the result starts at column 78.
std::string row_text(const ScreenModel& m, int row) {
  std::string s;
  for (int col = 1; col <= screen_cols; ++col) {
    s += static_cast<char>(m.cell(row, col).ch);
  }
  return s;
}

// Every row 1..25 starts with a letter naming it: A on row 1 ... Y on row 25.
void label_rows(ScreenModel& m) {
  // Labels take the colours in force at the call. Tests that set colours afterwards can therefore
  // tell an old cell (0x07) from one blanked or written later. The cursor is left on row 25, so
  // callers move it before going on.
  for (int row = 1; row <= screen_rows; ++row) {
    m.move_cursor(row, 1);
    m.write_text(std::string(1, static_cast<char>('A' + row - 1)));
  }
}

// Only a write reaches this state, since move_cursor to column 80 leaves past_row_end() false. It
// costs a '#' in the row's last cell. A failed ASSERT here returns from the helper alone; the
// calling test runs on.
void put_past_end(ScreenModel& m, int row) {
  m.move_cursor(row, screen_cols);
  m.write_text("#");
  ASSERT_TRUE(m.past_row_end());
}

TEST(ScreenModelTest, StartsBlankInGreyOnBlackAtHome) {
  ScreenModel m;
  EXPECT_EQ(m.cell(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(m.cell(25, 80), (Cell{' ', 0x07}));
  EXPECT_EQ(m.cursor_row(), 1);
  EXPECT_EQ(m.cursor_col(), 1);
  EXPECT_FALSE(m.past_row_end());
  // The blanks a new model starts with do not count as written.
  EXPECT_FALSE(m.touched(1, 1));
}

struct ColourCase {
  int foreground;
  int background;
  std::uint8_t byte;
};

TEST(ScreenModelTest, ColourByteOfWrittenCells) {
  // The byte is 0x80 for a foreground of 16 or more, plus the background's low three bits times
  // 16, plus the foreground's low four bits. So 30 on 4 gives 0x80 + 0x40 + 0x0E = 0xCE, and 12 on
  // 9 gives 0x10 + 0x0C = 0x1C.
  const ColourCase cases[] = {
      {7, 0, 0x07},  {1, 0, 0x01},       {15, 1, 0x1F},
      {8, 7, 0x78},  {16 + 14, 4, 0xCE}, {31, 15, 0xFF},  // blink; background 15 shows as 7
      {16, 0, 0x80}, {0, 8, 0x00},       {12, 9, 0x1C},   // background 8 and 9 fold to 0 and 1
  };
  for (const auto& c : cases) {
    ScreenModel m;
    m.set_colour(c.foreground, c.background);
    m.write_text("x");
    EXPECT_EQ(m.cell(1, 1).colour, c.byte) << c.foreground << " on " << c.background;
    // The free function must agree with what the model stores in a cell.
    EXPECT_EQ(colour_byte(c.foreground, c.background), c.byte);
  }
}

TEST(ScreenModelTest, ForegroundAloneKeepsTheBackground) {
  ScreenModel m;
  m.set_colour(14, 1);
  m.set_colour(16 + 4);
  m.write_text("x");
  EXPECT_EQ(m.cell(1, 1).colour, 0x80 + 0x10 + 4);
}

TEST(ScreenModelTest, ClearBlanksAllRowsInCurrentColoursAndHomesCursor) {
  ScreenModel m;
  label_rows(m);
  m.set_colour(16 + 2, 4);
  m.move_cursor(10, 10);
  m.clear_screen();
  for (int row = 1; row <= screen_rows; ++row) {
    for (int col = 1; col <= screen_cols; ++col) {
      ASSERT_EQ(m.cell(row, col), (Cell{' ', 0xC2})) << row << "," << col;
      // A clear marks even cells that no text ever reached.
      ASSERT_TRUE(m.touched(row, col));
    }
  }
  EXPECT_EQ(m.cursor_row(), 1);
  EXPECT_EQ(m.cursor_col(), 1);
}

TEST(ScreenModelTest, FormFeedClearsLikeClearScreen) {
  ScreenModel m;
  label_rows(m);
  put_past_end(m, 7);
  m.set_colour(3, 5);
  m.write_text("\x0c");
  // Row 25 held 'Y' before, so a blank here shows that the clear covers the whole screen, unlike a
  // scroll, which leaves this row alone.
  EXPECT_EQ(m.cell(25, 1), (Cell{' ', 0x53}));
  EXPECT_EQ(m.cursor_row(), 1);
  EXPECT_EQ(m.cursor_col(), 1);
  EXPECT_FALSE(m.past_row_end());
}

TEST(ScreenModelTest, MoveCursorClampsToTheScreen) {
  // Each coordinate is clamped on its own: row -5 becomes 1 while column 40 stays.
  const struct {
    int row, col, want_row, want_col;
  } cases[] = {
      {1, 1, 1, 1},     {25, 80, 25, 80}, {0, 0, 1, 1},
      {26, 81, 25, 80}, {-5, 40, 1, 40},  {12, 200, 12, 80},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    m.move_cursor(c.row, c.col);
    EXPECT_EQ(m.cursor_row(), c.want_row) << c.row << "," << c.col;
    EXPECT_EQ(m.cursor_col(), c.want_col) << c.row << "," << c.col;
  }
}

// Where the cursor ends after a text, from a start position (col 81 stands
// for "past the end of that row", reached by writing in column 80).
struct CursorCase {
  const char* name;
  int row, col;
  std::string text;
  int want_row, want_col;
  // Needed beside want_col, because column 80 is reported both before and after its cell is
  // written.
  bool want_past_end;
};

void start_at(ScreenModel& m, int row, int col) {
  // Column 81 cannot be passed to move_cursor, which would clamp it to 80 and lose the state.
  if (col > screen_cols) {
    put_past_end(m, row);
  } else {
    m.move_cursor(row, col);
  }
}

TEST(ScreenModelTest, CursorAfterText) {
  // Tab stops are 1, 9, 17 and so on up to 73. A tab writes blanks up to the next stop, so from
  // past the end of row 2 it wraps to row 3 and stops at column 9. A line end from past the end
  // moves down one row, not two, as the pending wrap is not carried out first. Texts holding a
  // zero byte need an explicit length, or the literal would end there.
  const CursorCase cases[] = {
      {"plain text", 1, 1, "AB", 1, 3, false},
      {"column 80 leaves it past the end", 3, 79, "AB", 3, 80, true},
      {"the next write wraps first", 3, 80, "AB", 4, 2, false},
      {"line end from past the end goes down one row", 3, 81, "\r", 4, 1, false},
      {"line feed too", 3, 81, "\n", 4, 1, false},
      {"CR LF is two line ends", 3, 5, "\r\n", 5, 1, false},
      {"home from past the end", 10, 81, "\x0b", 1, 1, false},
      {"bell moves nothing", 3, 81, "\a", 3, 80, true},
      {"tab from 1", 2, 1, "\t", 2, 9, false},
      {"tab from 2", 2, 2, "\t", 2, 9, false},
      {"tab from 8", 2, 8, "\t", 2, 9, false},
      {"tab from a stop", 2, 9, "\t", 2, 17, false},
      {"tab to the last stop", 2, 72, "\t", 2, 73, false},
      {"tab beyond 73 runs to the row's end", 2, 73, "\t", 2, 80, true},
      {"tab from 80", 2, 80, "\t", 2, 80, true},
      {"tab from past the end", 2, 81, "\t", 3, 9, false},
      {"right", 5, 5, "\x1c", 5, 6, false},
      {"right wraps", 5, 80, "\x1c", 6, 1, false},
      {"right from past the end counts from 80", 5, 81, "\x1c", 6, 1, false},
      {"right stops at 24,80", 24, 80, "\x1c", 24, 80, false},
      {"left", 5, 5, "\x1d", 5, 4, false},
      {"left wraps", 5, 1, "\x1d", 4, 80, false},
      {"left from past the end", 5, 81, "\x1d", 5, 79, false},
      {"left stops at 1,1", 1, 1, "\x1d", 1, 1, false},
      {"up", 5, 5, "\x1e", 4, 5, false},
      {"up stops at row 1", 1, 5, "\x1e", 1, 5, false},
      {"down", 23, 5, "\x1f", 24, 5, false},
      {"down stops at row 24", 24, 5, "\x1f", 24, 5, false},
      {"a refused step keeps past the end", 24, 81, "\x1c\x1f", 24, 80, true},
      {"row 25: up enters the text area", 25, 3, "\x1e", 24, 3, false},
      {"row 25: down stays", 25, 3, "\x1f", 25, 3, false},
      {"row 25: right along the row", 25, 5, "\x1c", 25, 6, false},
      {"row 25: right stops at 80", 25, 80, "\x1c", 25, 80, false},
      {"row 25: left wraps to 24,80", 25, 1, "\x1d", 24, 80, false},
      {"shown controls advance", 1, 1, std::string("\x00\x01\x06\x08\x0e\x1b", 6), 1, 7, false},
      {"shown top bytes advance", 1, 1, "\x7f\x80\xff ", 1, 5, false},
  };
  for (const auto& c : cases) {
    ScreenModel m;
    start_at(m, c.row, c.col);
    m.write_text(c.text);
    EXPECT_EQ(m.cursor_row(), c.want_row) << c.name;
    EXPECT_EQ(m.cursor_col(), c.want_col) << c.name;
    EXPECT_EQ(m.past_row_end(), c.want_past_end) << c.name;
  }
}

TEST(ScreenModelTest, ShownBytesLandInCellsAsThemselves) {
  ScreenModel m;
  const std::string text("\x00\x01\x06\x08\x0e\x1b\x20\x7f\x80\xff", 10);
  m.set_colour(10, 1);
  m.write_text(text);
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    // The cast matters where char is signed: 0x80 and 0xff would otherwise be negative and not fit
    // the cell's byte.
    EXPECT_EQ(m.cell(1, 1 + i), (Cell{static_cast<std::uint8_t>(text[i]), 0x1A})) << i;
  }
}

TEST(ScreenModelTest, CursorStepsAndBellWriteNothing) {
  ScreenModel m;
  label_rows(m);
  ScreenModel before = m;
  m.move_cursor(5, 1);
  // Right then left, up then down: each step is undone by the next, and the two bells are counted.
  m.write_text("\x1c\x1d\x1e\x1f\a\a");
  for (int row = 1; row <= screen_rows; ++row) {
    EXPECT_EQ(row_text(m, row), row_text(before, row));
  }
  EXPECT_EQ(m.take_bells(), 2);
  // Taking the count also resets it.
  EXPECT_EQ(m.take_bells(), 0);
}

TEST(ScreenModelTest, TabWritesBlanksInCurrentColours) {
  ScreenModel m;
  m.write_text(std::string(screen_cols, 'x'));
  m.move_cursor(1, 3);
  m.set_colour(14, 1);
  m.write_text("\t");
  // From column 3 the tab blanks columns 3 to 8 and stops at 9, whose old 'x' and colour stay.
  EXPECT_EQ(row_text(m, 1).substr(0, 10), "xx      xx");
  EXPECT_EQ(m.cell(1, 3).colour, 0x1E);
  EXPECT_EQ(m.cell(1, 8).colour, 0x1E);
  EXPECT_EQ(m.cell(1, 9).colour, 0x07);
}

TEST(ScreenModelTest, WritingPastColumn80ContinuesOnNextRow) {
  ScreenModel m;
  m.move_cursor(3, 78);
  m.write_text("abcde");
  EXPECT_EQ(row_text(m, 3).substr(77), "abc");
  EXPECT_EQ(row_text(m, 4).substr(0, 3), "de ");
}

// The scroll moves rows 2..24 up to 1..23, blanks row 24 in the current
// colours and never touches row 25.
void expect_scrolled_once(const ScreenModel& m) {
  for (int row = 1; row <= 23; ++row) {
    // Row 1 now shows 'B' and row 23 shows 'X', each the label of the row below. This holds only
    // if label_rows ran first and 14 on 4 (0x4E) was set after it.
    EXPECT_EQ(m.cell(row, 1).ch, 'A' + row) << "row " << row;
  }
  EXPECT_EQ(row_text(m, 24), std::string(screen_cols, ' '));
  EXPECT_EQ(m.cell(24, 1).colour, 0x4E);
  EXPECT_EQ(m.cell(24, 80).colour, 0x4E);
  EXPECT_EQ(m.cell(25, 1), (Cell{'Y', 0x07}));
}

// A line end on the last row of the text area, or on row 25 below it,
// whether new_line or a line-end byte in the text, scrolls once and leaves
// the cursor at the start of row 24.
TEST(ScreenModelTest, LineEndOnRow24Or25ScrollsTheTextAreaOnly) {
  const struct {
    const char* name;
    int row, col;
    const char* text;  // nullptr: new_line()
  } cases[] = {
      {"new_line on row 24", 24, 40, nullptr},
      {"line feed on row 24", 24, 1, "\n"},
      {"carriage return on row 25", 25, 10, "\r"},
      {"new_line on row 25", 25, 80, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenModel m;
    label_rows(m);
    m.set_colour(14, 4);
    m.move_cursor(c.row, c.col);
    if (c.text == nullptr) {
      m.new_line();
    } else {
      m.write_text(c.text);
    }
    expect_scrolled_once(m);
    EXPECT_EQ(m.cursor_row(), 24);
    EXPECT_EQ(m.cursor_col(), 1);
  }
}

// A write into the last cell of row 24, or of row 25 below the text area,
// scrolls nothing yet; the next write scrolls the text area once, never
// row 25, and lands at the start of row 24.
TEST(ScreenModelTest, WritingOnFromTheLastCellOfRow24Or25ScrollsTheTextAreaOnce) {
  const struct {
    int row;
    // The '!' on row 24 moves up with the scroll; on row 25 it stays where it was written.
    int last_cell_row;  // where the last cell's character is after the scroll
  } cases[] = {{24, 23}, {25, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ScreenModel m;
    label_rows(m);
    m.set_colour(14, 4);
    m.move_cursor(c.row, 80);
    m.write_text("!");
    EXPECT_EQ(m.cell(c.row, 80).ch, '!');
    EXPECT_EQ(m.cell(1, 1).ch, 'A');  // no scroll yet
    EXPECT_EQ(m.cursor_row(), c.row);
    m.write_text("?");
    EXPECT_EQ(m.cell(1, 1).ch, 'B');
    EXPECT_EQ(m.cell(c.last_cell_row, 80).ch, '!');
    EXPECT_EQ(m.cell(24, 1), (Cell{'?', 0x4E}));
    EXPECT_EQ(m.cell(25, 1).ch, 'Y');
    EXPECT_EQ(m.cursor_row(), 24);
    EXPECT_EQ(m.cursor_col(), 2);
  }
}

TEST(ScreenModelTest, TouchedMarksOnlyWrittenCellsUntilAClearOrScroll) {
  ScreenModel m;
  m.move_cursor(5, 5);
  m.write_text("ab\t");
  EXPECT_TRUE(m.touched(5, 5));
  EXPECT_TRUE(m.touched(5, 8));  // tab blanks count as writes
  // "ab" fills columns 5 and 6 and the tab blanks 7 and 8, so the stop itself, column 9, is left
  // unwritten.
  EXPECT_FALSE(m.touched(5, 9));
  EXPECT_FALSE(m.touched(5, 4));
  m.move_cursor(24, 1);
  m.new_line();
  // Nothing was written on row 1; the scroll alone marks it, as it marks row 24 but not row 25.
  EXPECT_TRUE(m.touched(1, 1));
  EXPECT_TRUE(m.touched(24, 80));
  EXPECT_FALSE(m.touched(25, 1));
}

}  // namespace
}  // namespace plixen
