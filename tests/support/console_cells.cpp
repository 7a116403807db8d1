/*
 * Replays a byte stream into a grid of character cells with the Linux console's colour rules. The
 * constructor passes the bytes through console_sgr and feeds the result to libvterm, whose state
 * layer calls back into Replay for glyphs, erases and moves. Those callbacks write straight into
 * the grid's cells, taking colours from the pen as it stands at that moment. The grid is therefore
 * filled by the time construction ends, and the accessors only read it.
 */
#include "support/console_cells.h"

#include <vterm.h>

#include "support/vterm_cells.h"

namespace plixen::test {

// Works sequence by sequence: "\x1b[0;93mA" has its parameters "0" and "93" split at the semicolon
// and comes out as "\x1b[0;1;33mA". An empty parameter stays empty, so "\x1b[m" passes through
// unchanged.
std::string console_sgr(const std::string& bytes) {
  std::string out;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t csi = bytes.find("\x1b[", at);
    if (csi == std::string::npos) {
      out.append(bytes, at, std::string::npos);
      break;
    }
    std::size_t end = csi + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    out.append(bytes, at, csi - at);
    // Not a plain SGR sequence, or cut off by the end of the input. What was scanned is copied as
    // it is, and the next round copies the final byte as ordinary text.
    if (end >= bytes.size() || bytes[end] != 'm') {
      out.append(bytes, csi, end - csi);
      at = end;
      continue;
    }
    std::string params;
    std::size_t from = csi + 2;
    for (;;) {
      std::size_t semi = bytes.find(';', from);
      // A semicolon past the final "m" belongs to later text, so the search is held to this
      // sequence.
      if (semi == std::string::npos || semi > end) semi = end;
      const std::string p = bytes.substr(from, semi - from);
      if (from > csi + 2) params += ';';
      const bool bright = p.size() == 2 && p[0] == '9' && p[1] >= '0' && p[1] <= '7';
      params += bright ? std::string("1;3") + p[1] : p;
      if (semi == end) break;
      from = semi + 1;
    }
    out += "\x1b[" + params + "m";
    at = end + 1;
  }
  return out;
}

// libvterm's state layer does the parsing, cursor movement and character
// sets; its drawing calls land here, where an erase keeps the pen's
// blinking, as the console's does (libvterm's own screen drops it).
struct ConsoleCells::Replay {
  ConsoleCells& grid;
  VTerm* vt;
  VTermState* state;

  ConsoleCell& cell(int row, int col) {
    return grid.cells_[static_cast<std::size_t>(row * grid.cols_ + col)];
  }

  VTermValue pen(VTermAttr attr) const {
    VTermValue value{};
    vterm_state_get_penattr(state, attr, &value);
    return value;
  }

  int pen_colour(VTermAttr attr) const {
    const VTermColor colour = pen(attr).color;
    if (attr == VTERM_ATTR_FOREGROUND)
      return pc_colour(colour, 7, VTERM_COLOR_IS_DEFAULT_FG(&colour));
    return pc_colour(colour, 0, VTERM_COLOR_IS_DEFAULT_BG(&colour));
  }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Replay*>(user);
    // A double-width glyph puts its text in the first cell and an empty string in the second, and
    // is cut at the right edge so that it can't spill into the next row.
    for (int i = 0; i < info->width && pos.col + i < self->grid.cols_; ++i) {
      ConsoleCell& c = self->cell(pos.row, pos.col + i);
      c.glyph = i == 0 ? glyph_text(*info) : std::string();
      c.foreground = self->pen_colour(VTERM_ATTR_FOREGROUND);
      c.background = self->pen_colour(VTERM_ATTR_BACKGROUND);
      c.bold = self->pen(VTERM_ATTR_BOLD).boolean != 0;
      c.blink = self->pen(VTERM_ATTR_BLINK).boolean != 0;
    }
    return 1;
  }

  static int erase(VTermRect rect, int, void* user) {
    auto* self = static_cast<Replay*>(user);
    ConsoleCell blank;
    blank.foreground = self->pen_colour(VTERM_ATTR_FOREGROUND);
    blank.background = self->pen_colour(VTERM_ATTR_BACKGROUND);
    blank.blink = self->pen(VTERM_ATTR_BLINK).boolean != 0;
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int col = rect.start_col; col < rect.end_col; ++col) self->cell(row, col) = blank;
    }
    return 1;
  }

  static int moverect(VTermRect dest, VTermRect src, void* user) {
    auto* self = static_cast<Replay*>(user);
    move_cells<ConsoleCell>(
        dest, src, [self](int row, int col) -> ConsoleCell& { return self->cell(row, col); });
    return 1;
  }
};

ConsoleCells::ConsoleCells(const std::string& bytes, int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  // Replay must exist before start_replay, which hands its address to the callbacks as their user
  // pointer.
  replay_.reset(new Replay{*this, vt, vterm_obtain_state(vt)});
  start_replay(replay_->state, replay_.get());
  const std::string console = console_sgr(bytes);
  vterm_input_write(vt, console.data(), console.size());
}

// The body runs before the members are destroyed, so replay_ can still be read here.
ConsoleCells::~ConsoleCells() { vterm_free(replay_->vt); }

// With 80 columns, row 2 and column 1 give index 80. An index outside the whole grid throws
// std::out_of_range.
const ConsoleCell& ConsoleCells::at(int row, int col) const {
  return cells_.at(static_cast<std::size_t>((row - 1) * cols_ + (col - 1)));
}

int ConsoleCells::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(replay_->state, &pos);
  return pos.row + 1;
}

int ConsoleCells::cursor_col() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(replay_->state, &pos);
  return pos.col + 1;
}

}  // namespace plixen::test
