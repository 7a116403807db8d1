// What the writer knows of the terminal it draws on: its size and line
// discipline, asked of the terminal itself, and what its terminfo entry
// says it can do, read once at start. Otherwise the writer speaks the
// xterm's ANSI sequences to every terminal that can move its cursor.
#pragma once

#include <array>
#include <string>

#include "console/screen_model.h"

namespace plixen {

// What a line feed becomes on its way to the terminal.
enum class LineFeed {
  unknown,  // output processing that may change CR or LF: neither is ever sent
  as_is,    // one row down, same column (no output processing)
  crlf,     // the line discipline adds a CR (ONLCR): column 1 of the next row, two bytes
};

// Every choice the writer makes is costed in the bytes that reach this
// terminal. The defaults are an xterm's, line drawing aside.
struct TerminalCapabilities {
  int rows = screen_rows;  // cells outside the terminal's size are not drawn
  int cols = screen_cols;
  LineFeed line_feed = LineFeed::unknown;

  // cup: the cursor can be moved. Without it the output is plain lines, as
  // when standard output is redirected.
  bool cursor_addressing = true;
  // bce: an erase fills the cells with the current background colour.
  // Without it an erased cell shows the terminal's own background, so
  // blank cells have to be written out in their colours.
  bool background_colour_erase = true;
  // am: a glyph sent straight after one in the last column goes to column
  // 1 of the next row. With xenl too, the cursor stays in that last column
  // with a wrap pending, and a carriage return takes it to column 1 of the
  // same row (xterm, screen, tmux). Without both, terminals differ in where
  // the cursor then is.
  bool automatic_margins = true;
  bool newline_glitch = true;
  // colors, or 0 where no colour may be sent (NO_COLOR): fewer than eight
  // means no colour sequences at all, the terminal's own colours.
  int colours = 256;
  // The line-drawing set, padding removed: enacs (sent once before the set
  // is first used), smacs and rmacs. Empty on and off strings: no set.
  // The braces let an aggregate initialiser leave these out without g++'s
  // -Wmissing-field-initializers, which clang-tidy would call redundant.
  // NOLINTBEGIN(readability-redundant-member-init)
  std::string line_drawing_enable{};
  std::string line_drawing_on{};
  std::string line_drawing_off{};
  // NOLINTEND(readability-redundant-member-init)
  // acsc: for each VT100 line-drawing letter ('q' the horizontal line, 'l'
  // the upper left corner...), the byte that shows it inside the set; 0
  // where the terminal has none.
  std::array<char, 128> line_drawing{};

  bool has_colour() const { return colours >= 8; }
  // An entry with colours but fewer than sixteen has no colour 8 to 15: a
  // bright colour there is bold and its base colour (as the Linux console
  // and GNU screen take it), and SGR 90 to 97, where the terminal knows
  // them at all, may be bold too, which SGR 30 to 37 then does not end.
  bool brights_by_bold() const { return colours >= 8 && colours < 16; }
  bool wrap_waits() const { return automatic_margins && newline_glitch; }
  bool has_line_drawing() const { return !line_drawing_on.empty() && !line_drawing_off.empty(); }
  // The byte that shows `letter` inside the line-drawing set, 0 if none.
  char line_drawing_byte(char letter) const;
};

// An xterm's capabilities, its line-drawing set included: what a terminal
// gets whose type is unset or not in the terminfo database.
TerminalCapabilities xterm_capabilities();

// The capabilities of terminal type `term` (the value of TERM, may be null)
// as its terminfo entry gives them, size and line feed left at their
// defaults; xterm_capabilities() when the type is unset, empty or unknown.
// `fd` is the terminal's descriptor, only looked at by terminfo.
TerminalCapabilities terminfo_capabilities(const char* term, int fd);

// A terminfo string as bytes to send: the delays in "$<...>" taken out
// (nothing here waits on a terminal's padding).
std::string without_padding(const char* capability);

// The acsc pairs (letter, byte) as a table; bytes that are control codes or
// C1 codes (0x80 to 0x9F) are left out, since no terminal is sent those.
std::array<char, 128> line_drawing_table(const char* acsc);

}  // namespace plixen
