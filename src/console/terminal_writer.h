// Renders the screen model on an ANSI terminal: PC colours as SGR, each byte
// as its CP437 glyph in UTF-8, and only the cells that changed since the
// previous render.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace plixen {

class TerminalWriter {
 public:
  // rows/cols: the terminal's size; cells outside it are not drawn.
  TerminalWriter(int rows = screen_rows, int cols = screen_cols);

  // Bytes that hide the cursor at the start of the run.
  std::string begin();
  // Appends the bytes that bring the terminal from its last known state to
  // `model`, and leaves the terminal's cursor at the model's cursor.
  void render(ScreenModel& model, std::string& out);
  // Bytes that end the run: the last render, colours reset, cursor shown
  // where output stopped.
  std::string finish(ScreenModel& model);
  // Forget what the terminal shows (after a suspend), so the next render repaints.
  void invalidate();

 private:
  static constexpr int cell_count = screen_rows * screen_cols;

  void clear_terminal(std::uint8_t colour, std::string& out);
  void set_pen(std::uint8_t colour, std::string& out);
  void move_to(int row, int col, std::string& out);
  void draw(const ScreenModel& model, int row, int col, std::string& out);
  bool erase_rest_of_row(const ScreenModel& model, int row, int col, std::string& out);
  bool needs_drawing(const ScreenModel& model, int row, int col) const;

  int rows_;
  int cols_;
  // What the terminal shows, where known. Before the first render nothing
  // is known, and cells the program never touched are left as they are.
  std::array<Cell, cell_count> front_{};
  std::bitset<cell_count> front_known_;
  bool repaint_ = false;  // after invalidate(): redraw the whole screen
  bool pen_known_ = false;
  std::uint8_t pen_ = 0x07;
  bool cursor_known_ = false;  // false also while a wrap is pending
  int cursor_row_ = 1;
  int cursor_col_ = 1;
};

// UTF-8 glyph of a PC character code; code 0 is an empty cell (a blank).
std::string_view cp437_glyph(std::uint8_t code);

}  // namespace plixen
