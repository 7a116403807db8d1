// The PC colour text screen as a pure model: 80x25 cells of a character
// byte and a colour byte, a cursor, and the rules by which text, control
// codes and line ends change them. Nothing here touches a terminal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string_view>

namespace plixen {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int text_rows = 24;  // only rows 1 to 24 scroll
inline constexpr int screen_cells = screen_rows * screen_cols;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t colour = 0x07;  // 128 blink + 16 * background + foreground
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The colour byte of a cell: foreground 0..31 (16..31 blink), background 0..15.
constexpr std::uint8_t colour_byte(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground >= 16 ? 128 : 0) + 16 * (background % 8) +
                                   foreground % 16);
}

// Where a cell (1-based row and column) stands in a row-by-row array of all 80x25.
constexpr int cell_index(int row, int col) { return (row - 1) * screen_cols + (col - 1); }

class ScreenModel {
 public:
  ScreenModel();

  void clear_screen();
  void set_colour(int foreground);
  void set_colour(int foreground, int background);
  void move_cursor(int row, int col);
  void write_text(std::string_view text);
  void new_line();

  const Cell& cell(int row, int col) const { return cells_[cell_index(row, col)]; }  // 1-based
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  bool past_row_end() const { return past_end_; }
  std::uint8_t current_colour() const { return colour_byte(foreground_, background_); }

  // Bells rung since the writer last looked; it sounds them.
  int take_bells();
  // Whether the program has ever written or cleared this cell. A terminal
  // keeps what it showed before the run in cells never touched.
  bool touched(int row, int col) const { return touched_[cell_index(row, col)]; }

 private:
  void put(std::uint8_t ch);
  void tab();
  void scroll_text_area();
  void move_by(int code);

  std::array<Cell, screen_cells> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool past_end_ = false;
  int foreground_ = 7;
  int background_ = 0;
  int bells_ = 0;
  std::bitset<screen_cells> touched_;
};

}  // namespace plixen
