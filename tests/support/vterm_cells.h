// What libvterm holds, back in the forms the tests compare: PC colour
// numbers and UTF-8.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plixen::test {

// Terminal palette index back to the PC's colour number: the two orders
// differ in the red/blue and yellow/cyan pairs. -1 for anything that is not
// one of the sixteen (256-colour indices, direct RGB).
inline int pc_colour(const VTermColor& colour, int when_default, bool is_default) {
  static constexpr int from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (is_default) return when_default;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  int index = colour.indexed.idx;
  if (index < 8) return from_ansi[index];
  if (index < 16) return from_ansi[index - 8] + 8;
  return -1;
}

inline void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A glyph that shows nothing: a space, an empty cell, a no-break space.
// Nothing shows a blank's foreground (the program sends no underline and no
// reverse video, and hides the cursor while it runs), so the writer may
// leave it as the terminal has it: the comparisons of what a terminal
// shows look at a blank's glyph, background and blinking, and at
// everything of other cells.
inline bool is_blank_glyph(std::uint32_t c) { return c == 0 || c == U' ' || c == 0xA0; }
inline bool is_blank_glyph(std::string_view utf8) {
  return utf8.empty() || utf8 == " " || utf8 == "\xC2\xA0";
}

// The one character of a UTF-8 sequence of one to four bytes; 0 for
// anything else.
inline std::uint32_t decode_utf8(std::string_view bytes) {
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
  };
  switch (bytes.size()) {
    case 1: return b(0);
    case 2: return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3: return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    case 4: return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    default: return 0;
  }
}

// libvterm's moverect, for a replay that keeps cells of its own: the
// cells of `src` copied to `dest` (the two may overlap, as in a scroll).
template <typename Cell, typename CellAt>
void move_cells(VTermRect dest, VTermRect src, CellAt cell_at) {
  std::vector<Cell> moved;
  for (int row = src.start_row; row < src.end_row; ++row) {
    for (int col = src.start_col; col < src.end_col; ++col) moved.push_back(cell_at(row, col));
  }
  std::size_t i = 0;
  for (int row = dest.start_row; row < dest.end_row; ++row) {
    for (int col = dest.start_col; col < dest.end_col; ++col) cell_at(row, col) = moved[i++];
  }
}

// The characters libvterm puts in a cell, in UTF-8.
inline std::string glyph_text(const VTermGlyphInfo& info) {
  std::string text;
  for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && info.chars[k] != 0; ++k) {
    append_utf8(text, info.chars[k]);
  }
  return text;
}

// Sends the drawing calls of libvterm's state layer (which does the
// parsing, cursor movement and character sets) to a replay that keeps
// cells of its own: Replay's static putglyph, erase and moverect. The state
// is reset, which itself erases the screen once.
template <typename Replay>
void start_replay(VTermState* state, Replay* replay) {
  static const VTermStateCallbacks callbacks = [] {
    VTermStateCallbacks c{};
    c.putglyph = &Replay::putglyph;
    c.erase = &Replay::erase;
    c.moverect = &Replay::moverect;  // scrolling is done as a move and an erase
    return c;
  }();
  vterm_state_set_callbacks(state, &callbacks, replay);
  vterm_state_reset(state, 1);
}

}  // namespace plixen::test
