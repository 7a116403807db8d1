// Renders the screen model on an ANSI terminal: PC colours as SGR (or none
// at all on a terminal without colour), each byte as its glyph from the
// glyph table (the CP437 glyphs in UTF-8, or the locale's character set and
// the terminal's line-drawing set). The writer keeps what the terminal
// shows and sends, on each render, the fewest bytes it finds that bring the
// terminal from there to the model. A terminal with fewer rows than the
// screen shows the window of rows that holds the cursor.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/glyph_table.h"
#include "console/screen_model.h"
#include "console/terminal_caps.h"

namespace plixen {

class TerminalWriter {
 public:
  explicit TerminalWriter(const TerminalCapabilities& terminal = {},
                          const GlyphTable& glyphs = GlyphTable());

  // Bytes that start the run: the cursor hidden, what the terminal shows
  // scrolled into its scrollback, the line-drawing set made ready where the
  // glyphs use it.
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
  // The lowest of the terminal's rows (from 1) where what the writer has
  // drawn shows anything: a glyph, or a blank on a background other than
  // black. 0 when none does.
  int lowest_row_showing() const;

 private:
  static constexpr int cell_count = screen_cells;

  // What the terminal shows, as far as it is known. Before the first render
  // nothing is, and cells the program never touched are left as they are.
  struct Shown {
    std::array<Cell, cell_count> cells{};
    std::bitset<cell_count> known;
    bool pen_known = false;
    std::uint8_t pen = 0x07;
    bool cursor_known = false;  // false also while a wrap is pending
    // The cursor stands in the last column of `row` with a wrap pending, on
    // a terminal where a carriage return then takes it to column 1 of that
    // row; nothing but cursor moves has been sent since.
    bool wrap_pending = false;
    // The last bytes sent were a glyph in the terminal's last column of
    // `row`, above its last row, on a terminal with am: a glyph sent next,
    // with nothing before it, lands in column 1 of the row below, the
    // terminal wrapping by itself.
    bool wraps_to_next_row = false;
    // Bytes other than a glyph went out: neither wrap is relied on now.
    void sent_other_bytes() {
      wrap_pending = false;
      wraps_to_next_row = false;
    }
    int row = 1;
    int col = 1;
    // The line-drawing set is on. Every render ends with it off, so the
    // terminal is never left in it between renders.
    bool line_drawing = false;
  };

  // Where a blank's pen looks ahead: for a cell, the colour of the next
  // glyph to draw from there on and of the next after it (-1: none).
  struct NextGlyph {
    std::int16_t at = -1;
    std::int16_t after = -1;
  };

  // What a person sees of a cell: its glyph, as the first code whose glyph
  // sends the same bytes, and the bits of its colour that show on it.
  struct Look {
    std::uint8_t glyph = ' ';
    std::uint8_t colour = 0x07;
    std::uint8_t showing = 0xFF;
    // The same glyph drawn in `pen`.
    Look in(std::uint8_t pen) const {
      return {glyph, static_cast<std::uint8_t>(pen & showing), showing};
    }
    bool shows_foreground() const { return (showing & 0x0F) != 0; }
    friend bool operator==(const Look&, const Look&) = default;
  };

  // What one render works from, made as it begins and handed down: the
  // model's cells as this terminal is to show them, and what the render
  // does besides.
  struct Frame {
    int top = 1;         // the model's row shown on the terminal's first row
    int cursor_row = 1;  // the terminal's cell the cursor is left in
    int cursor_col = 1;
    // The cell the cursor shows on once this render is out, drawn in its
    // own colours; -1 while the cursor stays hidden.
    int exact_cell = -1;
    int bells = 0;
    std::uint8_t pen = 0x07;               // the model's current colour
    std::array<Cell, cell_count> cells{};  // of the terminal's rows, as `wanted` has them
    std::array<Look, cell_count> looks{};
    const ScreenModel* model = nullptr;
    // Worked out afresh from what the terminal shows as each paint (or
    // clear) begins.
    std::array<NextGlyph, cell_count> next_glyph{};

    const Cell& cell(int row, int col) const { return cells[cell_index(row, col)]; }
    const Look& look(int row, int col) const { return looks[cell_index(row, col)]; }
    bool touched_at(int row, int col) const { return model->touched(row + top - 1, col); }
  };

  // One way of bringing the terminal on from what it shows: the bytes it
  // sends, and what the terminal shows after them.
  struct Way {
    Shown shown;
    std::string bytes;
    // This way goes on as `next`, worked out from where it stands, went.
    void follow(const Way& next) {
      shown = next.shown;
      bytes += next.bytes;
    }
  };
  // Whether `bytes` (or a way costing `cost`) reach the terminal in fewer
  // bytes than `than`.
  bool cheaper(std::string_view bytes, std::string_view than) const;
  bool cheaper(std::size_t cost, std::string_view than) const;
  void keep_shorter(std::string& best, std::string candidate) const;
  // Keeps in `best` the cheaper of it and the way `draw` writes from `from`.
  template <typename Draw>
  void keep_cheaper(Way& best, const Shown& from, std::size_t least, Draw draw) const;
  // Whether the way `second` writes from `from` is the cheaper of it and
  // the way `first` writes; `second` is worked out only where its least
  // cost leaves it a chance.
  template <typename First, typename Second>
  bool second_cheaper(const Shown& from, First first, std::size_t second_least,
                      Second second) const;

  void render(ScreenModel& model, bool cursor_shows, std::string& out);
  void fill_frame(Frame& frame, ScreenModel& model, bool cursor_shows) const;
  void paint(Frame& frame, Way& way) const;
  void paint_row(const Frame& frame, int row, int from_col, bool may_erase, Way& way) const;
  void reach(const Frame& frame, int row, int col, Way& way) const;
  void put(const Frame& frame, int row, int col, Way& way) const;
  static bool known_between(const Shown& shown, int row, int from, int to);
  void erase_screen(Frame& frame, std::uint8_t colour, Way& way) const;
  void erase_rest_of_row(const Frame& frame, int row, int col, Way& way) const;
  std::uint8_t erased_colour(std::uint8_t colour) const;
  void set_pen(std::uint8_t colour, Way& way) const;
  void set_line_drawing(bool on, Way& way) const;
  void move_to(int row, int col, Way& way) const;

  Cell wanted(Cell cell) const;
  Look look(Cell cell, bool under_cursor) const;
  bool erases_to(std::uint8_t ch) const;
  std::uint8_t drawn_colour(const Frame& frame, const Shown& shown, int row, int col) const;
  std::uint8_t blank_pen(const Frame& frame, const Shown& shown, int row, int col,
                         std::uint8_t colour) const;
  std::optional<std::uint8_t> wrap_target_colour(const Frame& frame, const Shown& shown, int row,
                                                 int col) const;
  static std::optional<std::uint8_t> next_glyph_colour(const Frame& frame, int row, int col);
  void find_next_glyphs(Frame& frame, const Shown& shown) const;
  int first_row_shown(const ScreenModel& model) const;
  std::array<std::uint8_t, 2> blank_colours(const Frame& frame) const;
  // An SGR sequence, built without the heap: at most "\e[0;1;5;37;47m".
  struct Sgr {
    std::array<char, 16> text{};
    std::uint8_t size = 0;
    std::string_view bytes() const { return {text.data(), size}; }
  };
  Sgr pen_change(bool from_known, std::uint8_t from, std::uint8_t to) const;
  std::string cursor_move(const Shown& shown, int row, int col) const;
  std::string relative_move(int from_row, int from_col, int row, int col) const;
  std::string horizontal_move(int from, int to) const;
  std::size_t wire_bytes(std::string_view bytes) const;
  bool needs_drawing(const Frame& frame, const Shown& shown, int row, int col) const;
  static bool may_write(const Frame& frame, const Shown& shown, int row, int col);
  int blank_tail(const Frame& frame, const Shown& shown, int row) const;
  std::size_t cells_to_draw(const Frame& frame, const Shown& shown, int row, int from) const;
  bool may_clear(const Frame& frame) const;
  std::size_t least_after_clear(const Frame& frame, std::uint8_t colour) const;

  TerminalCapabilities terminal_;
  GlyphTable glyphs_;
  // For each code of a blank, the first code whose glyph sends the same
  // bytes (for any other, the code itself), and whether its glyph is a
  // space (what an erase leaves): looked up for every cell compared, so
  // worked out once.
  std::array<std::uint8_t, 256> same_glyph_{};
  std::array<bool, 256> space_{};
  // The fewest bytes any glyph sends: what each cell drawn costs at least,
  // which spares working out a way that cannot be the cheaper.
  std::size_t least_glyph_bytes_ = 0;
  bool colour_;        // colour sequences are sent
  bool bold_brights_;  // a bright foreground is bold and its base colour
  bool erase_fills_;   // an erase leaves cells as the model wants its blanks
  int rows_;           // the part of the model the terminal shows
  int cols_;
  Shown shown_;
  bool repaint_ = false;  // after invalidate(): clear and draw everything
  // Filled afresh by each render and handed down from there; kept here
  // only to spare building its tables for every render.
  Frame frame_;
};

}  // namespace plixen
