#include "console/terminal_writer.h"

#include <algorithm>

namespace plixen {
namespace {

// PC colour numbers run black, blue, green, cyan, red, magenta, brown, grey;
// ANSI's run black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 16> sgr_foreground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};
constexpr std::array<int, 8> sgr_background = {40, 44, 42, 46, 41, 45, 43, 47};

constexpr std::uint8_t blink_bit = 0x80;

int foreground_of(std::uint8_t colour) { return colour & 15; }
int background_of(std::uint8_t colour) { return (colour >> 4) & 7; }
bool blinks(std::uint8_t colour) { return (colour & blink_bit) != 0; }

bool is_blank(std::uint8_t ch) { return ch == ' ' || ch == 0; }

// Code 0 and the blank show alike, so a cell changing from one to the other
// need not be drawn again.
bool looks_same(const Cell& a, const Cell& b) {
  return a.colour == b.colour && (a.ch == b.ch || (is_blank(a.ch) && is_blank(b.ch)));
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) {
    append_number(s, n);
  }
  s += final;
  return s;
}

std::string cursor_position(int row, int col) {
  std::string s = "\x1b[";
  if (row != 1 || col != 1) {
    append_number(s, row);
    if (col != 1) {
      s += ';';
      append_number(s, col);
    }
  }
  s += 'H';
  return s;
}

void add_parameter(std::string& params, int value) {
  if (!params.empty()) {
    params += ';';
  }
  append_number(params, value);
}

// The blanks' colour that most of the screen shows: the cheapest colour to
// clear with before a full repaint.
std::uint8_t commonest_blank_colour(const ScreenModel& model, int rows, int cols) {
  std::array<int, 256> counts{};
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const Cell& c = model.cell(row, col);
      if (is_blank(c.ch)) {
        ++counts[c.colour];
      }
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end());
  if (*most == 0) {
    return model.current_colour();
  }
  return static_cast<std::uint8_t>(most - counts.begin());
}

}  // namespace

TerminalWriter::TerminalWriter(int rows, int cols)
    : rows_(rows > 0 ? rows : screen_rows), cols_(cols > 0 ? cols : screen_cols) {}

std::string TerminalWriter::begin() { return "\x1b[?25l"; }

// Nothing here ever makes the terminal scroll or wrap on its own: every row
// change is an explicit cursor move, and after a glyph in the last column the
// cursor is taken as unknown, because terminals differ in where it then is.
// Line feeds and carriage returns are never sent, so the terminal's output
// settings cannot change what arrives.
void TerminalWriter::render(ScreenModel& model, std::string& out) {
  std::uint8_t clear_colour = 0;
  if (model.take_cleared(clear_colour)) {
    clear_terminal(clear_colour, out);
  } else if (repaint_) {
    clear_terminal(commonest_blank_colour(model, std::min(rows_, screen_rows),
                                          std::min(cols_, screen_cols)),
                   out);
  }
  repaint_ = false;

  const int rows = std::min(rows_, screen_rows);
  const int cols = std::min(cols_, screen_cols);
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      if (!needs_drawing(model, row, col)) {
        continue;
      }
      if (erase_rest_of_row(model, row, col, out)) {
        break;
      }
      draw(model, row, col, out);
    }
  }

  out.append(static_cast<std::size_t>(model.take_bells()), '\a');

  // Past a row's end the cursor shows in the last column, as on the PC.
  move_to(std::min(model.cursor_row(), rows), std::min(model.cursor_col(), cols), out);
}

std::string TerminalWriter::finish(ScreenModel& model) {
  std::string out;
  render(model, out);
  out += "\x1b[0m\x1b[?25h";
  pen_known_ = false;
  return out;
}

void TerminalWriter::invalidate() {
  front_known_.reset();
  repaint_ = true;
  pen_known_ = false;
  cursor_known_ = false;
}

// The clear goes out in the clear colour because terminals erase with the
// current background.
void TerminalWriter::clear_terminal(std::uint8_t colour, std::string& out) {
  set_pen(colour, out);
  out += "\x1b[H\x1b[2J";
  cursor_known_ = true;
  cursor_row_ = 1;
  cursor_col_ = 1;
  front_.fill(Cell{' ', colour});
  front_known_.set();
}

// Only the attributes that change are sent, in one sequence; a reset
// followed by the full set goes out instead when that is shorter, and
// always when the terminal's attributes are unknown.
void TerminalWriter::set_pen(std::uint8_t colour, std::string& out) {
  if (pen_known_ && pen_ == colour) {
    return;
  }
  std::string full = "0";
  if (blinks(colour)) {
    add_parameter(full, 5);
  }
  add_parameter(full, sgr_foreground[foreground_of(colour)]);
  add_parameter(full, sgr_background[background_of(colour)]);

  std::string params = full;
  if (pen_known_) {
    std::string changes;
    if (blinks(colour) != blinks(pen_)) {
      add_parameter(changes, blinks(colour) ? 5 : 25);
    }
    if (foreground_of(colour) != foreground_of(pen_)) {
      add_parameter(changes, sgr_foreground[foreground_of(colour)]);
    }
    if (background_of(colour) != background_of(pen_)) {
      add_parameter(changes, sgr_background[background_of(colour)]);
    }
    if (changes.size() < full.size()) {
      params = changes;
    }
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  pen_known_ = true;
  pen_ = colour;
}

// The shortest way there: an absolute position, a relative step along the
// row or column, or, over a gap of a few cells already showing in the
// current colours, those cells' glyphs again.
void TerminalWriter::move_to(int row, int col, std::string& out) {
  if (cursor_known_ && row == cursor_row_ && col == cursor_col_) {
    return;
  }
  std::string best = cursor_position(row, col);
  if (cursor_known_) {
    std::string step;
    if (row == cursor_row_) {
      step = col > cursor_col_ ? csi(col - cursor_col_, 'C') : csi(cursor_col_ - col, 'D');
    } else if (col == cursor_col_) {
      step = row > cursor_row_ ? csi(row - cursor_row_, 'B') : csi(cursor_row_ - row, 'A');
    }
    if (!step.empty() && step.size() < best.size()) {
      best = step;
    }
    constexpr int max_gap = 3;  // a longer gap never beats a cursor step
    if (row == cursor_row_ && col > cursor_col_ && col - cursor_col_ <= max_gap && pen_known_) {
      std::string glyphs;
      bool usable = true;
      for (int c = cursor_col_; c < col && usable; ++c) {
        const int i = cell_index(row, c);
        usable = front_known_[i] && front_[i].colour == pen_;
        if (usable) {
          glyphs += cp437_glyph(front_[i].ch);
        }
      }
      if (usable && glyphs.size() < best.size()) {
        best = glyphs;
      }
    }
  }
  out += best;
  cursor_known_ = true;
  cursor_row_ = row;
  cursor_col_ = col;
}

void TerminalWriter::draw(const ScreenModel& model, int row, int col, std::string& out) {
  const Cell& cell = model.cell(row, col);
  move_to(row, col, out);
  set_pen(cell.colour, out);
  out += cp437_glyph(cell.ch);
  const int i = cell_index(row, col);
  front_[i] = cell;
  front_known_.set(i);
  if (col >= screen_cols || col >= cols_) {
    cursor_known_ = false;  // a wrap is pending, or the terminal is wider
  } else {
    cursor_col_ = col + 1;
  }
}

// When the rest of a row is blanks of one colour and enough of them need
// drawing, one erase to the row's end does it. Only on a terminal exactly as
// wide as the screen, since the erase runs to the terminal's own edge.
bool TerminalWriter::erase_rest_of_row(const ScreenModel& model, int row, int col,
                                       std::string& out) {
  if (cols_ != screen_cols) {
    return false;
  }
  const std::uint8_t colour = model.cell(row, col).colour;
  int to_draw = 0;
  for (int c = col; c <= screen_cols; ++c) {
    const Cell& cell = model.cell(row, c);
    if (!is_blank(cell.ch) || cell.colour != colour) {
      return false;
    }
    const int i = cell_index(row, c);
    if (!front_known_[i] && !model.touched(row, c)) {
      return false;  // the terminal's own contents stay where the program never wrote
    }
    if (needs_drawing(model, row, c)) {
      ++to_draw;
    }
  }
  constexpr int min_erased = 4;  // fewer blanks cost no more written out
  if (to_draw < min_erased) {
    return false;
  }
  move_to(row, col, out);
  set_pen(colour, out);
  out += "\x1b[K";
  for (int c = col; c <= screen_cols; ++c) {
    const int i = cell_index(row, c);
    front_[i] = model.cell(row, c);
    front_known_.set(i);
  }
  return true;
}

bool TerminalWriter::needs_drawing(const ScreenModel& model, int row, int col) const {
  const int i = cell_index(row, col);
  if (front_known_[i]) {
    return !looks_same(front_[i], model.cell(row, col));
  }
  return model.touched(row, col);
}

}  // namespace plixen
