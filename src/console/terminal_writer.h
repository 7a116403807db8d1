// Renders the screen model on an ANSI terminal: PC colours as SGR, each byte
// as its CP437 glyph in UTF-8. The writer keeps what the terminal shows and
// sends, on each render, the fewest bytes it finds that bring the terminal
// from there to the model.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen_model.h"

namespace plixen {

// What a line feed becomes on its way to the terminal.
enum class LineFeed {
  unknown,  // output processing that may change CR or LF: neither is ever sent
  as_is,    // one row down, same column (no output processing)
  crlf,     // the line discipline adds a CR (ONLCR): column 1 of the next row, two bytes
};

// What the writer knows of the terminal it draws on. Every choice the
// writer makes is costed in the bytes that reach this terminal.
struct TerminalCapabilities {
  int rows = screen_rows;  // cells outside the terminal's size are not drawn
  int cols = screen_cols;
  LineFeed line_feed = LineFeed::unknown;
};

class TerminalWriter {
 public:
  explicit TerminalWriter(const TerminalCapabilities& terminal = {});
  // A terminal of that size whose line discipline is not known.
  TerminalWriter(int rows, int cols);

  // Bytes that hide the cursor at the start of the run.
  std::string begin();
  // Appends the bytes that bring the terminal from what it shows to
  // `model`, and leaves the terminal's cursor at the model's cursor.
  void render(ScreenModel& model, std::string& out);
  // Bytes that end the run: the last render, colours reset, cursor shown
  // where output stopped.
  std::string finish(ScreenModel& model);
  // Forget what the terminal shows (after a suspend or a resize), so the
  // next render clears it and repaints.
  void invalidate();

 private:
  static constexpr int cell_count = screen_rows * screen_cols;

  // What the terminal shows, as far as it is known. Before the first render
  // nothing is, and cells the program never touched are left as they are.
  struct Shown {
    std::array<Cell, cell_count> cells{};
    std::bitset<cell_count> known;
    bool pen_known = false;
    std::uint8_t pen = 0x07;
    bool cursor_known = false;  // false also while a wrap is pending
    int row = 1;
    int col = 1;
  };

  void paint(const ScreenModel& model, int bells, Shown& shown, std::string& out) const;
  void paint_row(const ScreenModel& model, int row, int from_col, bool may_erase, Shown& shown,
                 std::string& out) const;
  void reach(const ScreenModel& model, int row, int col, Shown& shown, std::string& out) const;
  void put(const ScreenModel& model, int row, int col, Shown& shown, std::string& out) const;
  void erase_screen(std::uint8_t colour, Shown& shown, std::string& out) const;
  void erase_rest_of_row(const ScreenModel& model, int row, int col, Shown& shown,
                         std::string& out) const;
  void set_pen(std::uint8_t colour, Shown& shown, std::string& out) const;
  void move_to(int row, int col, Shown& shown, std::string& out) const;

  std::string cursor_move(const Shown& shown, int row, int col) const;
  std::string horizontal_move(int from, int to) const;
  std::size_t wire_bytes(std::string_view bytes) const;
  bool needs_drawing(const ScreenModel& model, const Shown& shown, int row, int col) const;
  bool may_write(const ScreenModel& model, const Shown& shown, int row, int col) const;
  int blank_tail(const ScreenModel& model, const Shown& shown, int row) const;
  bool may_clear(const ScreenModel& model) const;
  std::size_t least_after_clear(const ScreenModel& model, std::uint8_t colour) const;

  TerminalCapabilities terminal_;
  int rows_;  // the part of the model the terminal shows
  int cols_;
  Shown shown_;
  bool repaint_ = false;  // after invalidate(): clear and draw everything
};

// UTF-8 glyph of a PC character code; code 0 is an empty cell (a blank).
std::string_view cp437_glyph(std::uint8_t code);

}  // namespace plixen
