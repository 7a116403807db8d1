#include "console/screen_model.h"

#include <algorithm>

namespace plixen {
namespace {

constexpr std::uint8_t code_bell = 7;
constexpr std::uint8_t code_tab = 9;
constexpr std::uint8_t code_line_feed = 10;
constexpr std::uint8_t code_home = 11;
constexpr std::uint8_t code_form_feed = 12;
constexpr std::uint8_t code_return = 13;
constexpr std::uint8_t code_right = 28;
constexpr std::uint8_t code_left = 29;
constexpr std::uint8_t code_up = 30;
constexpr std::uint8_t code_down = 31;

}  // namespace

ScreenModel::ScreenModel() = default;

void ScreenModel::clear_screen() {
  const Cell blank{' ', current_colour()};
  cells_.fill(blank);
  touched_.set();
  row_ = 1;
  col_ = 1;
  past_end_ = false;
}

// Out-of-range colour numbers are reduced into range (foreground mod 32,
// background mod 16) rather than refused, the way the colour byte itself
// folds backgrounds 8 to 15 onto 0 to 7.
void ScreenModel::set_colour(int foreground) { foreground_ = foreground & 31; }

void ScreenModel::set_colour(int foreground, int background) {
  foreground_ = foreground & 31;
  background_ = background & 15;
}

// A position off the screen is pulled to its nearest edge.
void ScreenModel::move_cursor(int row, int col) {
  row_ = std::clamp(row, 1, screen_rows);
  col_ = std::clamp(col, 1, screen_cols);
  past_end_ = false;
}

void ScreenModel::write_text(std::string_view text) {
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    switch (code) {
      case code_bell: ++bells_; break;
      case code_tab: tab(); break;
      case code_line_feed:
      case code_return: new_line(); break;
      case code_home:
        row_ = 1;
        col_ = 1;
        past_end_ = false;
        break;
      case code_form_feed: clear_screen(); break;
      case code_right:
      case code_left:
      case code_up:
      case code_down: move_by(code); break;
      default: put(code); break;
    }
  }
}

// From past a row's end the cursor is still on that row, so one step down
// is all a line end takes. Row 25 lies outside the text area: a line end
// there scrolls the text area like one on row 24 and lands on row 24.
void ScreenModel::new_line() {
  past_end_ = false;
  col_ = 1;
  if (row_ >= text_rows) {
    scroll_text_area();
    row_ = text_rows;
  } else {
    ++row_;
  }
}

int ScreenModel::take_bells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

void ScreenModel::put(std::uint8_t ch) {
  if (past_end_) {
    new_line();
  }
  const int i = cell_index(row_, col_);
  cells_[i] = Cell{ch, current_colour()};
  touched_.set(i);
  if (col_ == screen_cols) {
    past_end_ = true;
  } else {
    ++col_;
  }
}

// Blanks up to the next tab stop (columns 9, 17, ..., 73); past column 73
// the row's end is the stop, which leaves the cursor past the row's end.
// The blanks are ordinary writes, so a tab from past a row's end starts a
// new line first and fills columns 1 to 8 of it.
void ScreenModel::tab() {
  do {
    put(' ');
  } while (!past_end_ && (col_ - 1) % 8 != 0);
}

void ScreenModel::scroll_text_area() {
  constexpr int text_cells = text_rows * screen_cols;
  std::copy(cells_.begin() + screen_cols, cells_.begin() + text_cells, cells_.begin());
  std::fill(cells_.begin() + (text_cells - screen_cols), cells_.begin() + text_cells,
            Cell{' ', current_colour()});
  for (int i = 0; i < text_cells; ++i) {
    touched_.set(i);
  }
}

// Cursor steps of codes 28 to 31. A step never takes the cursor onto a row
// outside 1 to 24: at the text area's edges (row 1 going up or left from
// column 1, row 24 going down or right from column 80) it does nothing, and
// nothing scrolls. A cursor on row 25, where only a move_cursor can put it,
// steps left and right along that row (stopping at column 80), goes up to
// row 24, wraps from column 1 to row 24, column 80, and never goes down.
// From past a row's end the steps count from column 80, where the cursor
// shows, and a step that is made ends the past-the-end state.
void ScreenModel::move_by(int code) {
  int row = row_;
  int col = col_;
  switch (code) {
    case code_right:
      if (col < screen_cols) {
        ++col;
      } else if (row < text_rows) {
        ++row;
        col = 1;
      } else {
        return;
      }
      break;
    case code_left:
      if (col > 1) {
        --col;
      } else if (row > 1) {
        row = std::min(row - 1, text_rows);
        col = screen_cols;
      } else {
        return;
      }
      break;
    case code_up:
      if (row == 1) {
        return;
      }
      --row;
      break;
    default:  // down
      if (row >= text_rows) {
        return;
      }
      ++row;
      break;
  }
  row_ = row;
  col_ = col;
  past_end_ = false;
}

}  // namespace plixen
