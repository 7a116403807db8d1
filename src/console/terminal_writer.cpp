#include "console/terminal_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/reset_strings.h"

namespace plixen {
namespace {

// PC colour numbers run black, blue, green, cyan, red, magenta, brown, grey;
// ANSI's run black, red, green, yellow, blue, magenta, cyan, white.
constexpr std::array<int, 16> sgr_foreground = {30, 34, 32, 36, 31, 35, 33, 37,
                                                90, 94, 92, 96, 91, 95, 93, 97};
constexpr std::array<int, 8> sgr_background = {40, 44, 42, 46, 41, 45, 43, 47};

constexpr std::uint8_t blink_bit = 0x80;

// Every byte the writer sends that is not a glyph, spelled here once. A
// control sequence is the introducer, its parameters and a final byte.
constexpr std::string_view csi = "\x1b[";
constexpr char cursor_up = 'A';
constexpr char cursor_down = 'B';
constexpr char cursor_forward = 'C';
constexpr char cursor_back = 'D';
constexpr char position_final = 'H';
constexpr char rendition_final = 'm';  // SGR

// A control sequence without parameters, built from the introducer.
struct BareSequence {
  std::array<char, 3> text;
  constexpr explicit BareSequence(char final) : text{csi[0], csi[1], final} {}
  constexpr std::string_view bytes() const { return {text.data(), text.size()}; }
};
// The erases from the cursor on: to the end of the screen, of the row.
constexpr BareSequence erase_below('J');
constexpr BareSequence erase_right('K');

constexpr char carriage_return = '\r';
constexpr char line_feed_byte = '\n';
constexpr char vertical_tab = '\v';
constexpr char bell = '\a';

int foreground_of(std::uint8_t colour) { return colour & 15; }
int background_of(std::uint8_t colour) { return (colour >> 4) & 7; }
bool blinks(std::uint8_t colour) { return (colour & blink_bit) != 0; }

constexpr std::uint8_t foreground_bits = 0x0F;
constexpr std::uint8_t all_bits = 0xFF;

std::uint8_t with_foreground_of(std::uint8_t colour, std::uint8_t pen) {
  return static_cast<std::uint8_t>((colour & ~foreground_bits) | (pen & foreground_bits));
}

// A colour as the terminal shows it: without colour sequences only the
// blinking is left, on the terminal's own colours (held as grey on black).
std::uint8_t wanted_colour(std::uint8_t colour, bool in_colour) {
  if (in_colour) {
    return colour;
  }
  return blinks(colour) ? static_cast<std::uint8_t>(blink_bit | 0x07) : std::uint8_t{0x07};
}

void append_number(std::string& out, int n) {
  char digits[12];
  int size = 0;
  unsigned value = n < 0 ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    digits[size++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  if (n < 0) {
    out += '-';
  }
  while (size > 0) {
    out += digits[--size];
  }
}

// A control sequence with a count, the count left out where it is 1 (the
// default every sequence here takes).
std::string counted(int n, char final) {
  std::string s(csi);
  if (n != 1) {
    append_number(s, n);
  }
  s += final;
  return s;
}

std::string cursor_position(int row, int col) {
  std::string s(csi);
  if (row != 1 || col != 1) {
    append_number(s, row);
    if (col != 1) {
      s += ';';
      append_number(s, col);
    }
  }
  s += position_final;
  return s;
}

// SGR parameters, each below 100: at most "0;1;5;37;47" or "22;25;37;47".
struct SgrParameters {
  std::array<char, 12> text{};
  std::size_t size = 0;

  void add(int value) {
    if (size > 0) {
      text[size++] = ';';
    }
    if (value >= 10) {
      text[size++] = static_cast<char>('0' + value / 10);
    }
    text[size++] = static_cast<char>('0' + value % 10);
  }
};

}  // namespace

// The SGR that sets `to`: only the attributes that differ from `from`, in
// one sequence; a reset followed by the full set instead when that is
// shorter, and always when the terminal's attributes are unknown. Without
// colour only blinking is ever set. Where brights are bold, a bright
// foreground is bold (1) and its base colour, and a normal one after it
// ends the bold (22): SGR 30 to 37 leaves it as it is.
TerminalWriter::Sgr TerminalWriter::pen_change(bool from_known, std::uint8_t from,
                                               std::uint8_t to) const {
  if (from_known && from == to) {
    return {};
  }
  const auto foreground = [&](std::uint8_t colour) {
    return sgr_foreground[bold_brights_ ? foreground_of(colour) & 7 : foreground_of(colour)];
  };
  const auto bold = [&](std::uint8_t colour) {
    return bold_brights_ && foreground_of(colour) >= 8;
  };
  SgrParameters full;
  full.add(0);
  if (colour_ && bold(to)) {
    full.add(1);
  }
  if (blinks(to)) {
    full.add(5);
  }
  if (colour_) {
    full.add(foreground(to));
    full.add(sgr_background[background_of(to)]);
  }

  const SgrParameters* params = &full;
  SgrParameters changes;
  if (from_known) {
    if (colour_ && bold(to) != bold(from)) {
      changes.add(bold(to) ? 1 : 22);
    }
    if (blinks(to) != blinks(from)) {
      changes.add(blinks(to) ? 5 : 25);
    }
    if (colour_ && foreground(to) != foreground(from)) {
      changes.add(foreground(to));
    }
    if (colour_ && background_of(to) != background_of(from)) {
      changes.add(sgr_background[background_of(to)]);
    }
    if (changes.size < full.size) {
      params = &changes;
    }
  }
  Sgr sgr;
  char* end = std::ranges::copy(csi, sgr.text.begin()).out;
  end = std::copy_n(params->text.begin(), params->size, end);
  *end++ = rendition_final;
  sgr.size = static_cast<std::uint8_t>(end - sgr.text.begin());
  return sgr;
}

// The two commonest backgrounds (with blinking) among the blanks shown:
// the colours worth trying to clear the terminal in, each in the
// foreground its blanks most often have in the model (the clear may still
// take a cheaper one).
std::array<std::uint8_t, 2> TerminalWriter::blank_colours(const Frame& frame) const {
  std::array<int, 256> counts{};
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const Cell c = frame.cell(row, col);
      if (erases_to(c.ch)) {
        ++counts[c.colour];
      }
    }
  }
  std::array<int, 256> group{};  // by background and blinking
  std::array<std::uint8_t, 256> commonest{};
  for (int colour = 0; colour < 256; ++colour) {
    const int key = look(Cell{' ', static_cast<std::uint8_t>(colour)}, false).colour;
    if (counts[colour] > counts[commonest[key]] || group[key] == 0) {
      commonest[key] = static_cast<std::uint8_t>(colour);
    }
    group[key] += counts[colour];
  }
  // Erased cells are blanks, which never blink.
  const auto current = static_cast<std::uint8_t>(wanted_colour(frame.pen, colour_) & ~blink_bit);
  std::array<std::uint8_t, 2> best = {current, current};
  int first = 0;
  int second = 0;
  for (int key = 0; key < 256; ++key) {
    if (group[key] > first) {
      second = first;
      best[1] = best[0];
      first = group[key];
      best[0] = commonest[key];
    } else if (group[key] > second) {
      second = group[key];
      best[1] = commonest[key];
    }
  }
  if (second == 0) {
    best[1] = best[0];
  }
  return best;
}

TerminalWriter::TerminalWriter(const TerminalCapabilities& terminal, const GlyphTable& glyphs)
    : terminal_(terminal), glyphs_(glyphs), colour_(terminal.has_colour()),
      bold_brights_(terminal.brights_by_bold()),
      // Without colour every blank wants the terminal's own colours, which
      // is what an erase leaves on any terminal.
      erase_fills_(terminal.background_colour_erase || !terminal.has_colour()) {
  if (terminal_.rows <= 0 || terminal_.cols <= 0) {
    terminal_.rows = screen_rows;
    terminal_.cols = screen_cols;
  }
  rows_ = std::min(terminal_.rows, screen_rows);
  cols_ = std::min(terminal_.cols, screen_cols);
  least_glyph_bytes_ = SIZE_MAX;
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = glyphs_[static_cast<std::uint8_t>(code)];
    least_glyph_bytes_ = std::min<std::size_t>(least_glyph_bytes_, glyph.size);
    int first = code;
    for (int other = 0; glyph.blank && other < code; ++other) {
      const Glyph& earlier = glyphs_[static_cast<std::uint8_t>(other)];
      if (earlier.blank && earlier.text() == glyph.text()) {
        first = other;
        break;
      }
    }
    same_glyph_[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(first);
    space_[static_cast<std::size_t>(code)] = glyph.text() == " ";
  }
}

std::string TerminalWriter::begin() {
  std::string out(reset_strings::hide_cursor);
  // What the terminal showed before the run is scrolled out of the window
  // into its scrollback, where the first clear cannot reach it: from the
  // last row, a line feed for every row the window has. Sent as vertical
  // tabs, which terminals take as line feeds (as the VT100 did) and which
  // no line discipline makes two bytes of, as it does a line feed with
  // ONLCR.
  out += csi;
  append_number(out, terminal_.rows);
  out += position_final;
  out.append(static_cast<std::size_t>(terminal_.rows), vertical_tab);
  if (glyphs_.uses_line_drawing()) {
    out += terminal_.line_drawing_enable;
  }
  return out;
}

// Two ways are worked out and the cheaper sent: the changes drawn over what
// the terminal shows, and (where a clear wipes nothing the program must
// keep) a clear in one of the blanks' commonest colours with the changes
// drawn over that.
//
// Nothing here ever makes the terminal scroll on its own: a row change is
// a cursor move (a line feed only from above the last row), or, where the
// terminal has am, a glyph sent straight after one in the last column
// above the last row, which every such terminal wraps to column 1 of the
// next row. After a glyph in the last column the cursor is otherwise taken
// as unknown, because terminals differ in where it then is; only where the
// terminal keeps the wrap pending (am and xenl) may a carriage return end
// it, in column 1 of the same row.
//
// Where an erase does not fill in the blanks' colours (no bce), a clear
// only ever costs more than drawing over what is shown, so it is sent only
// to repaint.
void TerminalWriter::render(ScreenModel& model, std::string& out) { render(model, false, out); }

// A way is worked out only where it may be the cheaper: `least`, what it
// costs at the fewest, is below what the best so far costs. Of two that
// cost the same, the one worked out first is kept. Each way is written
// out from what the terminal shows and its bytes counted, so the costs
// are those of the bytes sent.
template <typename First, typename Second>
bool TerminalWriter::second_cheaper(const Shown& from, First first, std::size_t second_least,
                                    Second second) const {
  Way by_first{from, {}};
  first(by_first);
  if (!cheaper(second_least, by_first.bytes)) {
    return false;
  }
  Way by_second{from, {}};
  second(by_second);
  return cheaper(by_second.bytes, by_first.bytes);
}

template <typename Draw>
void TerminalWriter::keep_cheaper(Way& best, const Shown& from, std::size_t least,
                                  Draw draw) const {
  if (!cheaper(least, best.bytes)) {
    return;
  }
  Way way{from, {}};
  draw(way);
  if (cheaper(way.bytes, best.bytes)) {
    best = std::move(way);
  }
}

void TerminalWriter::render(ScreenModel& model, bool cursor_shows, std::string& out) {
  Frame& frame = frame_;
  fill_frame(frame, model, cursor_shows);
  std::array<std::uint8_t, 2> colours{};
  std::size_t clears = 0;
  if (repaint_ || (erase_fills_ && may_clear(frame))) {
    colours = blank_colours(frame);
    clears = colours[1] == colours[0] ? 1 : 2;
  }
  const auto clear_in = [&](std::uint8_t colour) {
    return [&, colour](Way& way) {
      erase_screen(frame, colour, way);
      paint(frame, way);
    };
  };
  Way best{shown_, {}};
  std::size_t next = 0;
  if (repaint_) {
    clear_in(colours[next++])(best);
  } else {
    paint(frame, best);
  }
  for (; next < clears; ++next) {
    keep_cheaper(best, shown_, least_after_clear(frame, colours[next]), clear_in(colours[next]));
  }
  shown_ = best.shown;
  out += best.bytes;
  repaint_ = false;
}

// The model as this render shows it: the window of rows the terminal
// shows, each cell in the colours this terminal shows it in, the cells the
// program touched, and where the cursor is left.
void TerminalWriter::fill_frame(Frame& frame, ScreenModel& model, bool cursor_shows) const {
  frame.bells = model.take_bells();
  frame.top = first_row_shown(model);
  // Past a row's end the cursor shows in the last column, as on the PC.
  frame.cursor_row = model.cursor_row() - frame.top + 1;
  frame.cursor_col = std::min(model.cursor_col(), cols_);
  // The cursor is about to show, and may show the cell under it in that
  // cell's colours: a blank there gets its own foreground.
  frame.exact_cell = cursor_shows ? cell_index(frame.cursor_row, frame.cursor_col) : -1;
  frame.pen = model.current_colour();
  frame.model = &model;
  const int rows = rows_;
  const int cols = cols_;
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= cols; ++col) {
      const int i = cell_index(row, col);
      const Cell cell = wanted(model.cell(row + frame.top - 1, col));
      frame.cells[static_cast<std::size_t>(i)] = cell;
      frame.looks[static_cast<std::size_t>(i)] = look(cell, i == frame.exact_cell);
    }
  }
}

std::string TerminalWriter::finish(ScreenModel& model) {
  std::string out;
  render(model, true, out);
  out += reset_strings::colours_reset;
  out += reset_strings::show_cursor;
  shown_.pen_known = false;
  shown_.sent_other_bytes();
  return out;
}

void TerminalWriter::invalidate() {
  shown_ = Shown{};
  repaint_ = true;
}

int TerminalWriter::lowest_row_showing() const {
  for (int row = rows_; row >= 1; --row) {
    for (int col = 1; col <= cols_; ++col) {
      const auto i = static_cast<std::size_t>(cell_index(row, col));
      const Cell& cell = shown_.cells[i];
      if (shown_.known[i] && (!glyphs_[cell.ch].blank || background_of(cell.colour) != 0)) {
        return row;
      }
    }
  }
  return 0;
}

void TerminalWriter::paint(Frame& frame, Way& way) const {
  find_next_glyphs(frame, way.shown);
  for (int row = 1; row <= rows_; ++row) {
    paint_row(frame, row, 1, true, way);
  }
  set_line_drawing(false, way);
  if (frame.bells > 0) {
    way.bytes.append(static_cast<std::size_t>(frame.bells), bell);
    way.shown.sent_other_bytes();
  }
  move_to(frame.cursor_row, frame.cursor_col, way);
}

// The changed cells of one row from `from_col` on, left to right. Where the
// rest of the row is blanks of one colour, an erase to the row's end is
// weighed against drawing what changed in it, and the cheaper taken.
void TerminalWriter::paint_row(const Frame& frame, int row, int from_col, bool may_erase,
                               Way& way) const {
  const int tail = may_erase ? blank_tail(frame, way.shown, row) : 0;
  for (int col = from_col; col <= cols_; ++col) {
    if (!needs_drawing(frame, way.shown, row, col)) {
      continue;
    }
    if (tail != 0 && col >= tail) {
      Way best{way.shown, {}};
      erase_rest_of_row(frame, row, col, best);
      // Drawing the cells sends at least a glyph for each.
      keep_cheaper(best, way.shown, cells_to_draw(frame, way.shown, row, col) * least_glyph_bytes_,
                   [&](Way& cells) { paint_row(frame, row, col, false, cells); });
      way.follow(best);
      return;
    }
    reach(frame, row, col, way);
    put(frame, row, col, way);
  }
}

// Takes the cursor to a cell about to be drawn: by a cursor move, or, along
// the row, by drawing again the cells in between (their glyphs in their
// colours), whichever costs fewer bytes with the pen set for the cell. Both
// ways are written out, each from what the terminal shows, and their bytes
// counted, so the costs are those of the bytes sent.
void TerminalWriter::reach(const Frame& frame, int row, int col, Way& way) const {
  Shown& shown = way.shown;
  if (shown.cursor_known && shown.row == row && shown.col == col) {
    return;
  }
  const bool line_drawing = glyphs_[frame.cell(row, col).ch].line_drawing;
  // The cell's glyph wraps there by itself if nothing need come before it:
  // the pen and the character set are already the cell's.
  if (shown.wraps_to_next_row && row == shown.row + 1 && col == 1 && shown.pen_known &&
      shown.pen == drawn_colour(frame, shown, row, col) && shown.line_drawing == line_drawing) {
    shown.cursor_known = true;
    shown.wrap_pending = false;
    shown.row = row;
    shown.col = col;
    return;  // still nothing sent since the glyph
  }
  if (!shown.cursor_known || shown.row != row || shown.col >= col ||
      !known_between(shown, row, shown.col, col)) {
    move_to(row, col, way);
    return;
  }
  const auto ready_for_cell = [&](Way& to) {
    set_pen(drawn_colour(frame, to.shown, row, col), to);
    set_line_drawing(line_drawing, to);
  };
  const int from_col = shown.col;
  const auto by_jump = [&](Way& to) {
    move_to(row, col, to);
    ready_for_cell(to);
  };
  const auto by_cells = [&](Way& to) {
    for (int c = from_col; c < col; ++c) {
      put(frame, row, c, to);
    }
    ready_for_cell(to);
  };
  // Drawing the cells in between sends at least a glyph for each. The way
  // taken is written again on `way` itself, which costs less than copying
  // what the terminal shows from it.
  if (second_cheaper(shown, by_jump, static_cast<std::size_t>(col - from_col) * least_glyph_bytes_,
                     by_cells)) {
    by_cells(way);
  } else {
    by_jump(way);
  }
}

// Whether the terminal's cells from `from` up to (not including) `to` on
// `row` are known: only then does drawing them again show what it should.
bool TerminalWriter::known_between(const Shown& shown, int row, int from, int to) {
  for (int c = from; c < to; ++c) {
    if (!shown.known[static_cast<std::size_t>(cell_index(row, c))]) {
      return false;
    }
  }
  return true;
}

// Draws the model's cell at the cursor.
void TerminalWriter::put(const Frame& frame, int row, int col, Way& way) const {
  Shown& shown = way.shown;
  Cell cell = frame.cell(row, col);
  cell.colour = drawn_colour(frame, shown, row, col);
  const Glyph& glyph = glyphs_[cell.ch];
  set_pen(cell.colour, way);
  set_line_drawing(glyph.line_drawing, way);
  way.bytes += glyph.text();
  const auto i = static_cast<std::size_t>(cell_index(row, col));
  shown.cells[i] = cell;
  shown.known.set(i);
  shown.wraps_to_next_row = col >= terminal_.cols && terminal_.automatic_margins && row < rows_;
  if (col >= terminal_.cols) {
    shown.cursor_known = false;  // a wrap is pending
    shown.wrap_pending = terminal_.wrap_waits();
    shown.row = row;
  } else {
    shown.col = col + 1;
  }
}

// Terminals with bce erase in the current colours, so the pen is set
// first. The erased cells are taken to hold the pen's colour, blinking
// included: some terminals erase with it (the Linux console then shows a
// bright background), so the pen for an erase never blinks. Where an erase leaves the terminal's
// own colours instead, the erased cells are unknown, so every cell the program touched is then
// written out in its colours.
//
// The clear is a move home and an erase from there to the end, never an
// erase of the whole display: several terminals (VTE's, alacritty) copy
// the whole screen into their scrollback on that one, so each page flip
// and the sign-off would leave a copy of the page before in the history.
// What the terminal showed before the run is already there, scrolled up
// by begin(). Where the cursor is home already the erase alone is sent.
void TerminalWriter::erase_screen(Frame& frame, std::uint8_t colour, Way& way) const {
  if (erase_fills_) {
    find_next_glyphs(frame, way.shown);
    colour = blank_pen(frame, way.shown, 1, 0, colour);
    set_pen(colour, way);
  }
  move_to(1, 1, way);
  way.bytes += erase_below.bytes();
  way.shown.sent_other_bytes();
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const auto i = static_cast<std::size_t>(cell_index(row, col));
      way.shown.cells[i] = Cell{' ', erased_colour(colour)};
      way.shown.known.set(i, erase_fills_);
    }
  }
}

// What an erase in the pen `colour` leaves: the pen's colours, but where
// brights are bold not its bold, which terminals (the Linux console) leave
// out of what they erase with. Only a cursor shown on the cell sees it.
std::uint8_t TerminalWriter::erased_colour(std::uint8_t colour) const {
  return bold_brights_ ? static_cast<std::uint8_t>(colour & ~0x08) : colour;
}

void TerminalWriter::erase_rest_of_row(const Frame& frame, int row, int col, Way& way) const {
  move_to(row, col, way);
  const std::uint8_t colour = blank_pen(frame, way.shown, row, cols_, frame.cell(row, col).colour);
  set_pen(colour, way);
  way.bytes += erase_right.bytes();
  for (int c = col; c <= cols_; ++c) {
    const auto i = static_cast<std::size_t>(cell_index(row, c));
    way.shown.cells[i] = Cell{' ', erased_colour(colour)};
    way.shown.known.set(i);
  }
}

// Any bytes but a cursor move, sent while a wrap is pending, leave the
// cursor unknown until the next absolute move: no terminal is relied on to
// keep the wrap pending over them.
void TerminalWriter::set_pen(std::uint8_t colour, Way& way) const {
  const Sgr change = pen_change(way.shown.pen_known, way.shown.pen, colour);
  if (change.size != 0) {
    way.bytes += change.bytes();
    way.shown.sent_other_bytes();
  }
  way.shown.pen_known = true;
  way.shown.pen = colour;
}

// The line-drawing set is switched on only for the glyphs drawn from it,
// and off again for any other glyph and at the end of every render.
void TerminalWriter::set_line_drawing(bool on, Way& way) const {
  if (way.shown.line_drawing != on) {
    way.bytes += on ? terminal_.line_drawing_on : terminal_.line_drawing_off;
    way.shown.line_drawing = on;
    way.shown.sent_other_bytes();
  }
}

void TerminalWriter::move_to(int row, int col, Way& way) const {
  way.bytes += cursor_move(way.shown, row, col);
  way.shown.cursor_known = true;
  way.shown.sent_other_bytes();
  way.shown.row = row;
  way.shown.col = col;
}

// The shortest way there: an absolute position, or steps along the column
// and the row, with carriage return and line feeds where the terminal
// takes them as they are. From a pending wrap, a carriage return and the
// steps on from column 1 of that row.
std::string TerminalWriter::cursor_move(const Shown& shown, int row, int col) const {
  if (shown.cursor_known && shown.row == row && shown.col == col) {
    return {};
  }
  std::string best = cursor_position(row, col);
  if (shown.cursor_known) {
    keep_shorter(best, relative_move(shown.row, shown.col, row, col));
  } else if (shown.wrap_pending && terminal_.line_feed != LineFeed::unknown) {
    std::string by_return(1, carriage_return);
    by_return += relative_move(shown.row, 1, row, col);
    // A line feed that the line discipline sends as CR LF brings its own
    // carriage return.
    if (terminal_.line_feed == LineFeed::crlf && by_return.size() > 1 &&
        by_return[1] == line_feed_byte) {
      by_return.erase(0, 1);
    }
    keep_shorter(best, std::move(by_return));
  }
  return best;
}

// The cheapest steps from one known place to another: along the column and
// the row, or by line feeds.
std::string TerminalWriter::relative_move(int from_row, int from_col, int row, int col) const {
  std::string vertical;
  if (row > from_row) {
    vertical = counted(row - from_row, cursor_down);
  } else if (row < from_row) {
    vertical = counted(from_row - row, cursor_up);
  }
  std::string best = vertical + horizontal_move(from_col, col);
  constexpr int max_line_feeds = 3;  // more never beat a cursor step
  const int lines = row - from_row;
  if (lines > 0 && lines <= max_line_feeds) {
    if (terminal_.line_feed == LineFeed::crlf) {
      keep_shorter(best, std::string(static_cast<std::size_t>(lines), line_feed_byte) +
                             horizontal_move(1, col));
    } else if (terminal_.line_feed == LineFeed::as_is) {
      keep_shorter(best, std::string(static_cast<std::size_t>(lines), line_feed_byte) +
                             horizontal_move(from_col, col));
    }
  }
  return best;
}

std::string TerminalWriter::horizontal_move(int from, int to) const {
  if (from == to) {
    return {};
  }
  std::string best =
      to > from ? counted(to - from, cursor_forward) : counted(from - to, cursor_back);
  if (terminal_.line_feed != LineFeed::unknown) {
    std::string by_return(1, carriage_return);
    if (to > 1) {
      by_return += counted(to - 1, cursor_forward);
    }
    keep_shorter(best, std::move(by_return));
  }
  return best;
}

// Bytes as they reach the terminal: a line feed the line discipline turns
// into CR LF counts twice. No glyph's UTF-8 holds a line feed.
std::size_t TerminalWriter::wire_bytes(std::string_view bytes) const {
  std::size_t n = bytes.size();
  if (terminal_.line_feed == LineFeed::crlf) {
    n += static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), line_feed_byte));
  }
  return n;
}

// Every choice between two ways, of the bytes they send, is this one.
bool TerminalWriter::cheaper(std::size_t cost, std::string_view than) const {
  return cost < wire_bytes(than);
}

bool TerminalWriter::cheaper(std::string_view bytes, std::string_view than) const {
  return cheaper(wire_bytes(bytes), than);
}

void TerminalWriter::keep_shorter(std::string& best, std::string candidate) const {
  if (cheaper(candidate, best)) {
    best = std::move(candidate);
  }
}

// A model's cell in the colours this terminal shows it in: without colour,
// the terminal's own, blinking or not.
// A blank never blinks: on the PC blinking shows only on a glyph's strokes,
// while some terminals (the Linux console) show a blinking cell with a
// bright background, blank or not, and erase with the pen's blinking.
Cell TerminalWriter::wanted(Cell cell) const {
  cell.colour = wanted_colour(cell.colour, colour_);
  if (glyphs_[cell.ch].blank) {
    cell.colour = static_cast<std::uint8_t>(cell.colour & ~blink_bit);
  }
  return cell;
}

// On a terminal with fewer rows than the screen, the window of rows that
// holds the cursor, as low on the screen as the cursor allows: at a prompt
// on row 24, rows up to 24 show.
int TerminalWriter::first_row_shown(const ScreenModel& model) const {
  if (rows_ >= screen_rows) {
    return 1;
  }
  return std::clamp(model.cursor_row() - rows_ + 1, 1, screen_rows - rows_ + 1);
}

bool TerminalWriter::needs_drawing(const Frame& frame, const Shown& shown, int row, int col) const {
  const int i = cell_index(row, col);
  if (shown.known[static_cast<std::size_t>(i)]) {
    return look(shown.cells[static_cast<std::size_t>(i)], i == frame.exact_cell) != frame.looks[i];
  }
  return frame.touched_at(row, col);
}

// The terminal's own contents stay where the program never wrote.
bool TerminalWriter::may_write(const Frame& frame, const Shown& shown, int row, int col) {
  return shown.known[static_cast<std::size_t>(cell_index(row, col))] || frame.touched_at(row, col);
}

// The first column of the row's closing run of spaces on one background that an
// erase to the row's end may clear; 0 when there is none. Only on a
// terminal no wider than the screen, since the erase runs to its own edge.
int TerminalWriter::blank_tail(const Frame& frame, const Shown& shown, int row) const {
  if (terminal_.cols > screen_cols || !erase_fills_) {
    return 0;
  }
  // The cell the last render draws exactly is drawn, not erased: an erase
  // leaves its foreground as the terminal likes.
  const auto erasable = [&](int col) {
    return may_write(frame, shown, row, col) && cell_index(row, col) != frame.exact_cell;
  };
  const Look& last = frame.look(row, cols_);
  if (!erases_to(last.glyph) || !erasable(cols_)) {
    return 0;
  }
  int first = cols_;
  while (first > 1 && frame.look(row, first - 1) == last && erasable(first - 1)) {
    --first;
  }
  return first;
}

// How many cells of `row` from `from` on need drawing.
std::size_t TerminalWriter::cells_to_draw(const Frame& frame, const Shown& shown, int row,
                                          int from) const {
  std::size_t n = 0;
  for (int col = from; col <= cols_; ++col) {
    n += needs_drawing(frame, shown, row, col) ? 1 : 0;
  }
  return n;
}

// A clear would wipe cells the program never touched, which keep the
// terminal's own contents.
bool TerminalWriter::may_clear(const Frame& frame) const {
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      if (!frame.touched_at(row, col)) {
        return false;
      }
    }
  }
  return true;
}

// No clear costs less than its erase's bytes and one byte for every cell
// that must then be drawn over it: the bound that spares working out a
// clear that cannot win (a render with little or nothing changed).
// The clear's pen may yet take any foreground, so the cell under the
// cursor counts by what shows of it without the cursor.
std::size_t TerminalWriter::least_after_clear(const Frame& frame, std::uint8_t colour) const {
  std::size_t cells = 0;
  const Look erased = look(Cell{' ', colour}, false);
  for (int row = 1; row <= rows_; ++row) {
    for (int col = 1; col <= cols_; ++col) {
      const int i = cell_index(row, col);
      const Look seen =
          i == frame.exact_cell ? look(frame.cell(row, col), false) : frame.look(row, col);
      if (seen != erased) {
        ++cells;
      }
    }
  }
  return erase_below.bytes().size() + cells;
}

// A blank (a glyph that shows nothing) shows its background but not its
// foreground: there is no stroke for it to show on, and the program never
// sends underline or reverse video, the attributes that would show it. So
// the writer draws a blank in whatever foreground costs it least, and
// takes a blank as shown when only its foreground differs; it draws and
// erases blanks without blinking, which some terminals show as a bright
// background (see `wanted`). Code 0 and the space show alike, so a cell
// changing from one to the other need not be drawn again.
// The one place a blank's foreground can be seen is under a visible
// cursor, which the terminal may draw in the cell's colours: the last
// render, after which the cursor shows, draws that cell exactly.
TerminalWriter::Look TerminalWriter::look(Cell cell, bool under_cursor) const {
  const std::uint8_t showing = glyphs_[cell.ch].blank && !under_cursor
                                   ? static_cast<std::uint8_t>(~foreground_bits)
                                   : all_bits;
  return {same_glyph_[cell.ch], static_cast<std::uint8_t>(cell.colour & showing), showing};
}

// What an erase leaves: the cell shows a space.
bool TerminalWriter::erases_to(std::uint8_t ch) const { return space_[ch]; }

// The colours `put` draws the cell in: the model's, but for a blank with
// the foreground that costs least.
std::uint8_t TerminalWriter::drawn_colour(const Frame& frame, const Shown& shown, int row,
                                          int col) const {
  const Cell cell = frame.cell(row, col);
  const Look& want = frame.look(row, col);
  if (want.shows_foreground()) {
    return cell.colour;
  }
  // A blank in the last column takes the pen of the glyph that wraps in
  // after it, which then needs no move.
  const std::optional<std::uint8_t> wrap_target = wrap_target_colour(frame, shown, row, col);
  if (wrap_target && want.in(*wrap_target) == want) {
    return *wrap_target;
  }
  return blank_pen(frame, shown, row, col, cell.colour);
}

// The colour of the glyph that may wrap in after the cell at `row`, `col`:
// the next row's first cell, where that is the next cell drawn and shows a
// glyph, on a terminal that wraps by itself; none otherwise.
std::optional<std::uint8_t> TerminalWriter::wrap_target_colour(const Frame& frame,
                                                               const Shown& shown, int row,
                                                               int col) const {
  if (col < terminal_.cols || !terminal_.automatic_margins || row >= rows_) {
    return std::nullopt;
  }
  const Cell next = frame.cell(row + 1, 1);
  if (glyphs_[next.ch].blank || !needs_drawing(frame, shown, row + 1, 1)) {
    return std::nullopt;
  }
  return next.colour;
}

// The pen for blanks in `colour`'s background and blinking, drawn (or
// erased) at the cell before `row`, `col` + 1: the pen as it is where only
// its foreground differs; otherwise the foreground that makes the pen
// changes cheapest, to the blank and from there to the next glyph the
// render draws (so a change that only the glyph needs waits for it),
// counted in the bytes those changes would send.
std::uint8_t TerminalWriter::blank_pen(const Frame& frame, const Shown& shown, int row, int col,
                                       std::uint8_t colour) const {
  const Look blank = look(Cell{' ', colour}, false);
  if (shown.pen_known && blank.in(shown.pen) == blank) {
    return shown.pen;
  }
  const std::optional<std::uint8_t> next = next_glyph_colour(frame, row, col);
  std::uint8_t best = colour;
  std::size_t best_cost = SIZE_MAX;
  for (const std::uint8_t foreground :
       {shown.pen_known ? shown.pen : colour, next.value_or(colour), colour}) {
    const std::uint8_t candidate = with_foreground_of(colour, foreground);
    std::size_t cost = pen_change(shown.pen_known, shown.pen, candidate).size;
    if (next) {
      cost += pen_change(true, candidate, *next).size;
    }
    if (cost < best_cost) {
      best = candidate;
      best_cost = cost;
    }
  }
  return best;
}

// The colour of the next cell after `row`, `col` (in the order the render
// draws; `col` 0 for the row's first cell on) that needs drawing and shows
// a glyph; none if no such cell is left. Looked up in what
// `find_next_glyphs` worked out as the paint began.
std::optional<std::uint8_t> TerminalWriter::next_glyph_colour(const Frame& frame, int row,
                                                              int col) {
  const int next = col == 0
                       ? frame.next_glyph[static_cast<std::size_t>(cell_index(row, 1))].at
                       : frame.next_glyph[static_cast<std::size_t>(cell_index(row, col))].after;
  if (next < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(next);
}

// For every cell, the colour of the first cell from there on, and of the
// first after it, that needs drawing and shows a glyph (-1: none), in one
// pass from the end: a blank's pen looks ahead without scanning the screen.
void TerminalWriter::find_next_glyphs(Frame& frame, const Shown& shown) const {
  int next = -1;
  for (int row = rows_; row >= 1; --row) {
    for (int col = cols_; col >= 1; --col) {
      NextGlyph& here = frame.next_glyph[static_cast<std::size_t>(cell_index(row, col))];
      here.after = static_cast<std::int16_t>(next);
      const Cell cell = frame.cell(row, col);
      if (!glyphs_[cell.ch].blank && needs_drawing(frame, shown, row, col)) {
        next = cell.colour;
      }
      here.at = static_cast<std::int16_t>(next);
    }
  }
}

}  // namespace plixen
