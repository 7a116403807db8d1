/*
 * Replays a program's bytes through libvterm and keeps a grid of what each cell was last given.
 * Bytes enter through `feed`, libvterm interprets them against its own cursor and pen, and the
 * callbacks of `Replay` write the outcome into `cells_`. The callbacks use libvterm's 0-based
 * positions, while `at` takes 1-based ones.
 */
#include "support/written_cells.h"

#include <vterm.h>

#include <cstdint>

#include "support/vterm_cells.h"

namespace plixen::test {

// libvterm's state layer does the parsing, cursor movement and character
// sets; its drawing calls land here instead of in its own screen, whose
// erase would fill with the current background.
struct WrittenCells::Replay {
  // `grid` points back at the owning object, so that object must stay at one address while
  // callbacks can arrive.
  WrittenCells& grid;
  VTerm* vt;
  VTermState* state;

  WrittenCell& cell(int row, int col) {
    return grid.cells_[static_cast<std::size_t>(row * grid.cols_ + col)];
  }

  static int putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Replay*>(user);
    VTermValue fg{};
    VTermValue bg{};
    VTermValue blink{};
    VTermValue bold{};
    vterm_state_get_penattr(self->state, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(self->state, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(self->state, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(self->state, VTERM_ATTR_BLINK, &blink);
    // A wide glyph marks each column it covers as written, but only the first holds its text. The
    // bound on `cols_` stops a two-column glyph at column 79 of 80 from spilling into the next
    // row.
    for (int i = 0; i < info->width && pos.col + i < self->grid.cols_; ++i) {
      WrittenCell& c = self->cell(pos.row, pos.col + i);
      c.written = true;
      c.glyph = i == 0 ? glyph_text(*info) : std::string();
      c.foreground = pc_colour(fg.color, -1, VTERM_COLOR_IS_DEFAULT_FG(&fg.color));
      c.background = pc_colour(bg.color, -1, VTERM_COLOR_IS_DEFAULT_BG(&bg.color));
      c.blink = blink.boolean != 0;
      c.bold = bold.boolean != 0;
    }
    return 1;
  }

  static int erase(VTermRect rect, int, void* user) {
    auto* self = static_cast<Replay*>(user);
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int col = rect.start_col; col < rect.end_col; ++col)
        self->cell(row, col) = WrittenCell{};
    }
    return 1;
  }

  static int moverect(VTermRect dest, VTermRect src, void* user) {
    auto* self = static_cast<Replay*>(user);
    move_cells<WrittenCell>(
        dest, src, [self](int row, int col) -> WrittenCell& { return self->cell(row, col); });
    return 1;
  }
};

WrittenCells::WrittenCells(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)) {
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  replay_.reset(new Replay{*this, vt, vterm_obtain_state(vt)});
  start_replay(replay_->state, replay_.get());
  // The reset's own erase of the screen counts as one: nothing is written yet.
  for (WrittenCell& c : cells_) c = WrittenCell{};
}

WrittenCells::WrittenCells(const std::string& bytes, int rows, int cols)
    : WrittenCells(rows, cols) {
  feed(bytes);
}

// The destructor body runs before members are destroyed, so `replay_` is still valid here. Freeing
// the VTerm also frees the state obtained from it.
WrittenCells::~WrittenCells() { vterm_free(replay_->vt); }

void WrittenCells::feed(const std::string& bytes) {
  vterm_input_write(replay_->vt, bytes.data(), bytes.size());
}

const WrittenCell& WrittenCells::at(int row, int col) const {
  // With 80 columns, row 2, column 1 becomes index 80; an index past the grid throws.
  return cells_.at(static_cast<std::size_t>((row - 1) * cols_ + (col - 1)));
}

}  // namespace plixen::test
