// The screen model and the terminal writer together, fed a program of
// console operations, on every kind of terminal the writer supports. After
// every render the writer's bytes, replayed in a terminal emulator
// (libvterm) of the terminal's size, must show exactly the model's cells:
// each character as its PC glyph, each colour as the ANSI colour the writer
// stands for (none at all on a terminal without colour), blinking where the
// model blinks, no other attribute, and the cursor where the model has it.
// After every operation the model's cursor must be on the screen.
//
// The input's first byte sets the terminal up, bit by bit: 1 no bce (an
// erase fills with the terminal's own colours), 2 and 4 the colours (256,
// 8, none), 8 an ISO-8859-1 locale with the xterm line-drawing set, 16 and
// 32 fewer rows and fewer columns (their numbers from the second byte),
// 64 and 128 the line feed (unknown, as it is, made CR LF by the line
// discipline, or as it is on a terminal without xenl). Then a sequence of
// operations, each a byte (taken modulo 8) and its arguments:
//   0      clear_screen
//   1 f    set_colour(f)
//   2 f b  set_colour(f, b)
//   3 r c  move_cursor(1 + r % 25, 1 + c % 80)
//   4 n .. write_text of the next n bytes
//   5      new_line
//   6      render, and compare
//   7 n .. the terminal forgets: another program draws n bytes' worth on it
//          (text, colours, bold, underline, reverse, cursor moves) and the
//          writer is told to repaint, as after a suspend
// At the end the run finishes (last render, colours reset, cursor shown).
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/glyph_table.h"
#include "console/screen_model.h"
#include "console/terminal_caps.h"
#include "console/terminal_writer.h"
#include "fuzz_check.h"
#include "support/vterm_cells.h"

namespace {

using plixen::ScreenModel;
using plixen::TerminalWriter;
using plixen::fuzz::fail;
using plixen::fuzz::hex;
using plixen::test::append_utf8;
using plixen::test::decode_utf8;

constexpr int rows = 25;
constexpr int cols = 80;

// The PC character set, read from the code page table kept beside this file
// (code, hex, code point, UTF-8 bytes in hex, ...), not from the program's
// own table: each code's glyph as one Unicode character. A quick test
// (tests/support/check_pc_glyphs.py) holds the table to the PC's glyphs as
// sources of their own know them.
struct Glyphs {
  std::array<std::uint32_t, 256> code_point{};
  std::array<std::string, 256> utf8;  // for the messages
};

// Where the table is: PLIXEN_FUZZ_CP437_TABLE names it (ctest sets it), or
// the target runs in the checkout's top folder, as a fuzzing session by
// hand does.
const char* cp437_table_path() {
  const char* named = std::getenv("PLIXEN_FUZZ_CP437_TABLE");
  return named != nullptr && *named != '\0' ? named : "tests/fuzz/cp437.tsv";
}

Glyphs read_cp437() {
  const char* path = cp437_table_path();
  std::ifstream file(path);
  if (!file) {
    fail(
        "cannot read %s: run from the checkout's top folder, or name the table in "
        "PLIXEN_FUZZ_CP437_TABLE",
        path);
  }
  Glyphs glyphs;
  std::array<bool, 256> seen{};
  std::string line;
  std::getline(file, line);  // the column titles
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string code_text, hex_code, code_point, utf8;
    if (!std::getline(fields, code_text, '\t') || !std::getline(fields, hex_code, '\t') ||
        !std::getline(fields, code_point, '\t') || !std::getline(fields, utf8, '\t') ||
        code_point.rfind("U+", 0) != 0) {
      fail("bad table line: %s", line.c_str());
    }
    const int code = std::stoi(code_text);
    if (code < 0 || code > 255 || seen[code]) fail("bad table code: %s", line.c_str());
    seen[code] = true;
    std::istringstream bytes(utf8);
    std::string byte;
    while (bytes >> byte) glyphs.utf8[code] += static_cast<char>(std::stoi(byte, nullptr, 16));
    glyphs.code_point[code] =
        static_cast<std::uint32_t>(std::stoul(code_point.substr(2), nullptr, 16));
    if (decode_utf8(glyphs.utf8[code]) != glyphs.code_point[code]) {
      fail("table line disagrees with itself: %s", line.c_str());
    }
  }
  for (int code = 0; code < 256; ++code) {
    if (!seen[code]) fail("table lacks code %d", code);
  }
  return glyphs;
}

const Glyphs cp437 = read_cp437();

// The writer shows PC colour n as ANSI colour: the PC counts blue, green,
// cyan, red, magenta, brown/yellow, grey; ANSI red, green, yellow, blue,
// magenta, cyan, white. Bright foregrounds are ANSI 8 to 15 (not bold),
// but on a terminal of eight colours, which has no colour 8 to 15 (the
// Linux console, GNU screen), bold and ANSI 0 to 7. A colour the terminal
// was never told (its default) shows as the PC's grey on black. -1 for
// anything else.
// The oracle's own code is kept out of the coverage the fuzzer steers by: its
// comparisons say nothing about the program, and they run for every cell.
#define ORACLE __attribute__((no_sanitize("coverage")))

ORACLE int pc_colour(const VTermColor& colour, bool is_default, int when_default, int limit) {
  static constexpr int from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (is_default) return when_default;
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= limit) return -1;
  const int index = colour.indexed.idx;
  return index < 8 ? from_ansi[index] : 8 + from_ansi[index - 8];
}

// The terminal the writer draws on, as the input's first bytes set it up.
struct Setup {
  plixen::TerminalCapabilities caps = plixen::xterm_capabilities();
  bool eight_bit = false;  // an ISO-8859-1 locale: glyphs from the line-drawing set
};

Setup read_setup(std::uint8_t how, std::uint8_t size) {
  Setup setup;
  plixen::TerminalCapabilities& caps = setup.caps;
  caps.background_colour_erase = (how & 1) == 0;
  static constexpr int colour_counts[] = {256, 8, 0, 256};
  caps.colours = colour_counts[(how >> 1) & 3];
  setup.eight_bit = (how & 8) != 0;
  if ((how & 16) != 0) caps.rows = 1 + size % rows;
  if ((how & 32) != 0) caps.cols = 10 + (size / 4) % (cols - 9);
  static constexpr plixen::LineFeed line_feeds[] = {plixen::LineFeed::unknown,
                                                    plixen::LineFeed::as_is, plixen::LineFeed::crlf,
                                                    plixen::LineFeed::as_is};
  caps.line_feed = line_feeds[how >> 6];
  // A terminal with automatic margins but without the newline glitch: after
  // the last column the cursor is not where a pending wrap leaves it.
  caps.newline_glitch = (how >> 6) != 3;
  return setup;
}

// What the VT100 line-drawing set shows for each byte, as libvterm has it.
std::array<std::uint32_t, 128> read_line_drawing_set() {
  std::array<std::uint32_t, 128> shown{};
  VTerm* vt = vterm_new(1, 4);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (int byte = 0x20; byte < 0x7f; ++byte) {
    const std::string bytes = std::string("\x1b[H\x1b(0") + static_cast<char>(byte) + "\x1b(B";
    vterm_input_write(vt, bytes.data(), bytes.size());
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
    shown[static_cast<std::size_t>(byte)] = cell.chars[0];
  }
  vterm_free(vt);
  return shown;
}

const std::array<std::uint32_t, 128> line_drawing_set = read_line_drawing_set();

// The shapes of the PC's shades, box-drawing characters and blocks that
// the VT100 line-drawing set has (its letter; double lines drawn as single
// ones, 0: none near enough), and the ASCII character that stands in where
// the terminal lacks it. Kept here by Unicode character, apart from the
// program's glyph table: a box glyph moved to another code moves its shape
// with it.
struct LookAlike {
  std::u32string_view glyphs;
  char letter;
  char stand_in;
};

constexpr LookAlike look_alikes[] = {
    {U"\u2591\u2592\u2593", 'a', '#'},        // shades
    {U"\u2500\u2550", 'q', '-'},              // horizontal
    {U"\u2502\u2551", 'x', '|'},              // vertical
    {U"\u250C\u2552\u2553\u2554", 'l', '+'},  // down and right
    {U"\u2510\u2555\u2556\u2557", 'k', '+'},  // down and left
    {U"\u2514\u2558\u2559\u255A", 'm', '+'},  // up and right
    {U"\u2518\u255B\u255C\u255D", 'j', '+'},  // up and left
    {U"\u251C\u255E\u255F\u2560", 't', '+'},  // vertical and right
    {U"\u2524\u2561\u2562\u2563", 'u', '+'},  // vertical and left
    {U"\u252C\u2564\u2565\u2566", 'w', '+'},  // down and horizontal
    {U"\u2534\u2567\u2568\u2569", 'v', '+'},  // up and horizontal
    {U"\u253C\u256A\u256B\u256C", 'n', '+'},  // vertical and horizontal
    {U"\u2588", '0', '#'},                    // full block
    {U"\u2584\u258C\u2590\u2580", 0, '#'},    // half blocks
};

// What PC glyph `c` shows as on an ISO-8859-1 terminal with the
// line-drawing set `caps` offers: itself where ISO-8859-1 has it, else its
// look-alike from the line-drawing set or its stand-in, else a question
// mark.
std::uint32_t shown_in_latin1(std::uint32_t c, const plixen::TerminalCapabilities& caps) {
  if ((c >= 0x20 && c < 0x7f) || (c >= 0xA0 && c <= 0xFF)) return c;
  for (const LookAlike& shape : look_alikes) {
    if (shape.glyphs.find(static_cast<char32_t>(c)) == std::u32string_view::npos) continue;
    const char byte =
        shape.letter != 0 && caps.has_line_drawing() ? caps.line_drawing_byte(shape.letter) : '\0';
    return byte != '\0' ? line_drawing_set[static_cast<unsigned char>(byte) & 0x7f]
                        : static_cast<std::uint32_t>(shape.stand_in);
  }
  return '?';
}

// What each PC code must show as on the terminal: in UTF-8 its glyph from
// the code page table, in ISO-8859-1 what that glyph becomes there.
std::array<std::uint32_t, 256> expected_glyphs(const Setup& setup) {
  std::array<std::uint32_t, 256> shown = cp437.code_point;
  if (!setup.eight_bit) return shown;
  for (int code = 1; code < 256; ++code) {
    const auto at = static_cast<std::size_t>(code);
    shown[at] = shown_in_latin1(cp437.code_point[at], setup.caps);
  }
  return shown;
}

// A terminal emulator of the setup's size: libvterm's state layer parses
// and moves the cursor, its drawing lands in the cells here, so that an
// erase can fill with the current background (bce) or with the terminal's
// own colours (without it), and keeps the pen's blinking either way, as the
// Linux console does (which shows it as a bright background, so the writer
// must never erase in a blinking pen). libvterm keeps a wrap pending after the last
// column, as terminals with xenl do; for a terminal without it, the cursor
// goes at once to column 1 of the next row, as on a terminal that wraps
// there and then (on the last row it stays in the last column, no wrap
// pending, as where there are no automatic margins), so that a writer that
// counts on the pending wrap there is caught.
class Terminal {
 public:
  Terminal(const Setup& setup, const std::array<std::uint32_t, 256>& glyphs)
      : rows_(setup.caps.rows), cols_(setup.caps.cols), bce_(setup.caps.background_colour_erase),
        colour_(setup.caps.has_colour()), bold_brights_(setup.caps.colours == 8),
        eight_bit_(setup.eight_bit), crlf_(setup.caps.line_feed == plixen::LineFeed::crlf),
        wrap_waits_(setup.caps.wrap_waits()), glyphs_(glyphs), vt_(vterm_new(rows_, cols_)),
        cells_(static_cast<std::size_t>(rows_ * cols_)) {
    vterm_set_utf8(vt_, 1);
    state_ = vterm_obtain_state(vt_);
    static const VTermStateCallbacks callbacks = [] {
      VTermStateCallbacks c{};
      c.putglyph = &Terminal::on_putglyph;
      c.erase = &Terminal::on_erase;
      c.moverect = &Terminal::on_moverect;  // scrolling comes as a move and an erase
      c.settermprop = &Terminal::on_settermprop;
      return c;
    }();
    vterm_state_set_callbacks(state_, &callbacks, this);
    vterm_state_reset(state_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // The bytes as the line discipline and the terminal take them: a line
  // feed gains its carriage return (ONLCR); an 8-bit terminal reads a C1
  // code as its 7-bit form and a byte from 0xA0 up as that Latin-1
  // character.
  void write(const std::string& bytes) {
    std::string in;
    for (const char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      if (ch == '\n' && crlf_) in += '\r';
      if (eight_bit_ && b >= 0x80 && b < 0xA0) {
        in += '\x1b';
        in += static_cast<char>(b - 0x40);
      } else if (eight_bit_ && b >= 0xA0) {
        append_utf8(in, b);
      } else {
        in += ch;
      }
    }
    if (wrap_waits_) {
      vterm_input_write(vt_, in.data(), in.size());
      return;
    }
    for (const char ch : in) {
      vterm_input_write(vt_, &ch, 1);
      if (!at_last_column_) continue;
      at_last_column_ = false;
      VTermPos cursor{};
      vterm_state_get_cursorpos(state_, &cursor);
      const std::string away = cursor.row + 1 < rows_ ? std::string("\r\n")
                                                      : "\x1b[" + std::to_string(rows_) + ';' +
                                                            std::to_string(cols_) + 'H';
      vterm_input_write(vt_, away.data(), away.size());
    }
  }
  bool cursor_visible() const { return cursor_visible_; }

  // The terminal shows what the model holds, cell by cell, and the cursor:
  // a terminal smaller than the screen shows the model's rows that hold
  // the cursor, as low as it allows, and the columns that fit.
  //
  // A blank's foreground shows nowhere (no underline or reverse video is
  // ever sent) but under a visible cursor, which a terminal may draw in
  // the cell's colours: only once the cursor shows is the cell under it
  // held to its foreground too.
  ORACLE void check_matches(const ScreenModel& model, const char* when,
                            bool cursor_shows = false) const {
    const int top = std::clamp(model.cursor_row() - rows_ + 1, 1, rows - rows_ + 1);
    const int want_row = model.cursor_row() - top + 1;
    const int want_col = std::min(model.cursor_col(), cols_);
    for (int row = 1; row <= rows_; ++row) {
      for (int col = 1; col <= cols_; ++col) {
        const bool under_cursor = cursor_shows && row == want_row && col == want_col;
        check_cell(model, row, top + row - 1, col, when, under_cursor);
      }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(state_, &cursor);
    if (cursor.row + 1 != want_row || cursor.col + 1 != want_col) {
      fail("%s: cursor at %d,%d, expected %d,%d (the model's %d,%d)", when, cursor.row + 1,
           cursor.col + 1, want_row, want_col, model.cursor_row(), model.cursor_col());
    }
  }

 private:
  struct Shown {
    std::uint32_t ch = 0;
    int width = 1;
    VTermColor fg{};
    VTermColor bg{};
    bool default_fg = true;
    bool default_bg = true;
    bool blink = false;
    bool bold = false;
    bool other_attributes = false;  // underline, italic, reverse, strike, a font
  };

  Shown& at(int row, int col) { return cells_[static_cast<std::size_t>(row * cols_ + col)]; }

  static int on_putglyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* self = static_cast<Terminal*>(user);
    const auto pen = [&](VTermAttr attr) {
      VTermValue value{};
      vterm_state_get_penattr(self->state_, attr, &value);
      return value;
    };
    Shown cell;
    cell.ch = info->chars[0];
    if (info->chars[0] != 0 && info->chars[1] != 0) cell.ch = 0xFFFFFFFF;  // combined: wrong
    cell.width = info->width;
    cell.fg = pen(VTERM_ATTR_FOREGROUND).color;
    cell.bg = pen(VTERM_ATTR_BACKGROUND).color;
    cell.default_fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
    cell.default_bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    cell.blink = pen(VTERM_ATTR_BLINK).boolean != 0;
    cell.bold = pen(VTERM_ATTR_BOLD).boolean != 0;
    cell.other_attributes = pen(VTERM_ATTR_UNDERLINE).number != 0 ||
                            pen(VTERM_ATTR_ITALIC).boolean != 0 ||
                            pen(VTERM_ATTR_REVERSE).boolean != 0 ||
                            pen(VTERM_ATTR_STRIKE).boolean != 0 || pen(VTERM_ATTR_FONT).number != 0;
    for (int i = 0; i < info->width && pos.col + i < self->cols_; ++i) {
      self->at(pos.row, pos.col + i) = cell;
    }
    self->at_last_column_ = pos.col + info->width >= self->cols_;
    return 1;
  }

  static int on_erase(VTermRect rect, int, void* user) {
    auto* self = static_cast<Terminal*>(user);
    Shown blank;
    VTermValue blink{};
    vterm_state_get_penattr(self->state_, VTERM_ATTR_BLINK, &blink);
    blank.blink = blink.boolean != 0;
    if (self->bce_) {
      VTermValue fg{};
      VTermValue bg{};
      vterm_state_get_penattr(self->state_, VTERM_ATTR_FOREGROUND, &fg);
      vterm_state_get_penattr(self->state_, VTERM_ATTR_BACKGROUND, &bg);
      blank.fg = fg.color;
      blank.bg = bg.color;
      blank.default_fg = VTERM_COLOR_IS_DEFAULT_FG(&fg.color);
      blank.default_bg = VTERM_COLOR_IS_DEFAULT_BG(&bg.color);
    }
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int col = rect.start_col; col < rect.end_col; ++col) self->at(row, col) = blank;
    }
    return 1;
  }

  static int on_moverect(VTermRect dest, VTermRect src, void* user) {
    auto* self = static_cast<Terminal*>(user);
    std::vector<Shown> moved;
    for (int row = src.start_row; row < src.end_row; ++row) {
      for (int col = src.start_col; col < src.end_col; ++col) moved.push_back(self->at(row, col));
    }
    std::size_t i = 0;
    for (int row = dest.start_row; row < dest.end_row; ++row) {
      for (int col = dest.start_col; col < dest.end_col; ++col) self->at(row, col) = moved[i++];
    }
    return 1;
  }

  static int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<Terminal*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
  }

  // Terminal row `row` shows the model's row `model_row`. Without colour
  // every cell must keep the terminal's own colours; only blinking shows.
  ORACLE void check_cell(const ScreenModel& model, int row, int model_row, int col,
                         const char* when, bool whole) const {
    const Shown& seen = cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
    // An erased cell, or one never written, holds no character and shows
    // a blank.
    const std::uint32_t shown = seen.ch == 0 ? ' ' : seen.ch;

    const plixen::Cell& cell = model.cell(model_row, col);
    const std::uint32_t expected = glyphs_[cell.ch] == 0 ? ' ' : glyphs_[cell.ch];
    const int foreground = colour_ ? cell.colour & 15 : 7;
    const int background = colour_ ? (cell.colour >> 4) & 7 : 0;
    // Blinking shows only on a glyph: a blank (a space, an empty cell, a
    // no-break space) shows no foreground, and must not blink, as a
    // terminal may show that as a bright background.
    const bool blank = expected == ' ' || expected == 0xA0;
    const bool foreground_shows = !blank || whole;
    const bool blink = (cell.colour & 0x80) != 0 && !blank;
    int seen_foreground = -1;
    if (!colour_) {
      seen_foreground = seen.default_fg ? 7 : -1;
    } else if (bold_brights_) {
      seen_foreground = pc_colour(seen.fg, seen.default_fg, 7, 8);
      if (seen.bold && seen_foreground >= 0) seen_foreground += 8;
    } else {
      seen_foreground = pc_colour(seen.fg, seen.default_fg, 7, 16);
    }
    // Bold shows only as a bright colour, and only where that is how a
    // bright colour is sent (on a blank it shows nothing).
    const bool unwanted_bold = seen.bold && !bold_brights_;
    const int seen_background =
        colour_ ? pc_colour(seen.bg, seen.default_bg, 0, 8) : (seen.default_bg ? 0 : -1);
    if (shown != expected || seen.width != 1 ||
        (foreground_shows && seen_foreground != foreground) || seen_background != background ||
        seen.blink != blink || seen.other_attributes || unwanted_bold) {
      std::string glyph;
      append_utf8(glyph, shown);
      std::string wanted;
      append_utf8(wanted, expected);
      fail(
          "%s: cell %d,%d shows [%s] width %d colours %d on %d%s%s%s, the model's %d,%d has byte "
          "%d [%s] colours %d on %d%s",
          when, row, col, hex(glyph).c_str(), seen.width, seen_foreground, seen_background,
          seen.blink ? " blinking" : "", seen.bold ? " bold" : "",
          seen.other_attributes ? " with other attributes" : "", model_row, col, cell.ch,
          hex(wanted).c_str(), foreground, background, blink ? " blinking" : "");
    }
  }

  int rows_;
  int cols_;
  bool bce_;
  bool colour_;
  bool bold_brights_;  // eight colours: a bright foreground is bold
  bool eight_bit_;
  bool crlf_;
  bool wrap_waits_;
  bool at_last_column_ = false;  // the glyph just drawn filled the last column
  const std::array<std::uint32_t, 256>& glyphs_;
  VTerm* vt_;
  VTermState* state_ = nullptr;
  std::vector<Shown> cells_;
  bool cursor_visible_ = true;
};

// What another program leaves on the terminal while this one is stopped.
std::string scribble(const std::uint8_t* bytes, std::size_t count) {
  std::string out = "\x1b[1;4;7;31;42m";
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= 0x20 && b < 0x7f) {
      out += static_cast<char>(b);
    } else if (b < 0x20) {
      out += "\x1b[" + std::to_string(1 + b % 25) + ';' + std::to_string(1 + (b * 7) % 80) + 'H';
    } else {
      out += "\x1b[" + std::to_string(30 + b % 8) + ";" + std::to_string(40 + (b / 8) % 8) + 'm';
    }
  }
  return out;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to n bytes from here on.
  std::string_view take(std::size_t n) {
    n = std::min(n, size_ - at_);
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t how = in.byte();
  const Setup setup = read_setup(how, in.byte());
  const plixen::GlyphTable glyphs =
      setup.eight_bit ? plixen::GlyphTable("ISO-8859-1", setup.caps) : plixen::GlyphTable();
  const std::array<std::uint32_t, 256> shown_glyphs = expected_glyphs(setup);

  ScreenModel model;
  TerminalWriter writer(setup.caps, glyphs);
  Terminal terminal(setup, shown_glyphs);
  terminal.write(writer.begin());

  std::string out;
  // A render that sends nothing, with nothing done since the last check,
  // leaves both sides as they matched: no need to look at every cell again.
  bool changed = true;
  while (in.more()) {
    const int op = in.byte() % 8;
    changed = changed || op != 6;
    switch (op) {
      case 0: model.clear_screen(); break;
      case 1: model.set_colour(in.byte()); break;
      case 2: {
        const int foreground = in.byte();
        model.set_colour(foreground, in.byte());
        break;
      }
      case 3: {
        const int row = 1 + in.byte() % rows;
        model.move_cursor(row, 1 + in.byte() % cols);
        break;
      }
      case 4: model.write_text(in.take(in.byte())); break;
      case 5: model.new_line(); break;
      case 6:
        out.clear();
        writer.render(model, out);
        if (!changed && out.empty()) break;
        terminal.write(out);
        terminal.check_matches(model, "after a render");
        changed = false;
        break;
      default: {
        const std::string_view drawn = in.take(in.byte() % 32);
        terminal.write(scribble(reinterpret_cast<const std::uint8_t*>(drawn.data()), drawn.size()));
        writer.invalidate();
        break;
      }
    }
    // Whatever moved it, the cursor stays on the screen (past a row's end
    // it is still in the last column), where the writer can show it.
    if (model.cursor_row() < 1 || model.cursor_row() > rows || model.cursor_col() < 1 ||
        model.cursor_col() > cols) {
      fail("after operation %d: the model's cursor is at %d,%d, off the screen", op,
           model.cursor_row(), model.cursor_col());
    }
  }

  terminal.write(writer.finish(model));
  terminal.check_matches(model, "after the finish", true);
  if (!terminal.cursor_visible()) fail("after the finish: the cursor is hidden");
  return 0;
}
