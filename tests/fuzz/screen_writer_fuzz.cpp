// The screen model and the terminal writer together, fed a program of
// console operations. After every render the writer's bytes, replayed in a
// terminal emulator (libvterm) of 80x25, must show exactly the model's
// cells: each character as its PC glyph, each colour as the ANSI colour the
// writer stands for, blinking where the model blinks, no other attribute,
// and the cursor where the model has it.
//
// The input is a sequence of operations, each a byte (taken modulo 8) and
// its arguments:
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

#include "console/screen_model.h"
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
// own table: each code's glyph as one Unicode character.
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
// magenta, cyan, white. Bright foregrounds are ANSI 8 to 15 (not bold).
// A colour the terminal was never told (its default) shows as the PC's
// grey on black. -1 for anything else.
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

class Terminal {
 public:
  Terminal() : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    static const VTermScreenCallbacks callbacks{nullptr, nullptr, nullptr, on_settermprop,
                                                nullptr, nullptr, nullptr, nullptr};
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void write(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  bool cursor_visible() const { return cursor_visible_; }

  // The terminal shows what the model holds, cell by cell, and the cursor.
  ORACLE void check_matches(const ScreenModel& model, const char* when) const {
    for (int row = 1; row <= rows; ++row) {
      for (int col = 1; col <= cols; ++col) check_cell(model, row, col, when);
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
    if (cursor.row + 1 != model.cursor_row() || cursor.col + 1 != model.cursor_col()) {
      fail("%s: cursor at %d,%d, the model's at %d,%d", when, cursor.row + 1, cursor.col + 1,
           model.cursor_row(), model.cursor_col());
    }
  }

 private:
  static int on_settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
      static_cast<Terminal*>(user)->cursor_visible_ = value->boolean != 0;
    }
    return 1;
  }

  ORACLE void check_cell(const ScreenModel& model, int row, int col, const char* when) const {
    VTermScreenCell seen{};
    if (!vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &seen)) {
      fail("%s: no cell %d,%d", when, row, col);
    }
    // An erased cell, or one never written, holds no character and shows
    // a blank.
    const std::uint32_t shown = seen.chars[0] == 0 ? ' ' : seen.chars[0];
    const bool one_character = seen.chars[0] == 0 || seen.chars[1] == 0;

    const plixen::Cell& cell = model.cell(row, col);
    const std::uint32_t expected = cp437.code_point[cell.ch];
    const int foreground = cell.colour & 15;
    const int background = (cell.colour >> 4) & 7;
    const bool blink = (cell.colour & 0x80) != 0;
    const int seen_foreground = pc_colour(seen.fg, VTERM_COLOR_IS_DEFAULT_FG(&seen.fg), 7, 16);
    const int seen_background = pc_colour(seen.bg, VTERM_COLOR_IS_DEFAULT_BG(&seen.bg), 0, 8);
    const VTermScreenCellAttrs& a = seen.attrs;
    const bool plain = a.bold == 0 && a.underline == 0 && a.italic == 0 && a.reverse == 0 &&
                       a.strike == 0 && a.font == 0;
    if (shown != expected || !one_character || seen.width != 1 || seen_foreground != foreground ||
        seen_background != background || (a.blink != 0) != blink || !plain) {
      std::string glyph;
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && seen.chars[i] != 0; ++i) {
        append_utf8(glyph, seen.chars[i]);
      }
      if (glyph.empty()) glyph = " ";
      fail(
          "%s: cell %d,%d shows [%s] width %d colours %d on %d%s%s, the model has byte %d "
          "[%s] colours %d on %d%s",
          when, row, col, hex(glyph).c_str(), seen.width, seen_foreground, seen_background,
          a.blink != 0 ? " blinking" : "", plain ? "" : " with other attributes", cell.ch,
          hex(cp437.utf8[cell.ch]).c_str(), foreground, background, blink ? " blinking" : "");
    }
  }

  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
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
  ScreenModel model;
  TerminalWriter writer(plixen::TerminalCapabilities{rows, cols, plixen::LineFeed::unknown});
  Terminal terminal;
  terminal.write(writer.begin());

  Input in(data, size);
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
  }

  terminal.write(writer.finish(model));
  terminal.check_matches(model, "after the finish");
  if (!terminal.cursor_visible()) fail("after the finish: the cursor is hidden");
  return 0;
}
