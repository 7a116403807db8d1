// What the terminal can do, as its terminfo entry describes it: read once at
// start and kept here for the writer, which otherwise speaks the xterm's
// ANSI sequences to every terminal that can move its cursor.
#pragma once

#include <array>
#include <string>

namespace plixen {

struct TerminalCaps {
  // cup: the cursor can be moved. Without it the output is plain lines, as
  // when standard output is redirected.
  bool cursor_addressing = true;
  // bce: an erase fills the cells with the current background colour.
  // Without it an erased cell shows the terminal's own background, so
  // blank cells have to be written out in their colours.
  bool background_colour_erase = true;
  // colors: fewer than eight means no colour sequences at all.
  int colours = 256;
  // The line-drawing set, padding removed: enacs (sent once before the set
  // is first used), smacs and rmacs. Empty on and off strings: no set.
  std::string line_drawing_enable;
  std::string line_drawing_on;
  std::string line_drawing_off;
  // acsc: for each VT100 line-drawing letter ('q' the horizontal line, 'l'
  // the upper left corner...), the byte that shows it inside the set; 0
  // where the terminal has none.
  std::array<char, 128> line_drawing{};

  bool has_colour() const { return colours >= 8; }
  // The byte that shows `letter` inside the line-drawing set, 0 if none.
  char line_drawing_byte(char letter) const;
};

// An xterm's capabilities: what a terminal gets whose type is unset or not
// in the terminfo database.
TerminalCaps xterm_caps();

// The capabilities of terminal type `term` (the value of TERM, may be null)
// as its terminfo entry gives them; xterm_caps() when it is unset, empty or
// unknown. `fd` is the terminal's descriptor, only looked at by terminfo.
TerminalCaps terminal_caps_for(const char* term, int fd);

// A terminfo string as bytes to send: the delays in "$<...>" taken out
// (nothing here waits on a terminal's padding).
std::string without_padding(const char* capability);

// The acsc pairs (letter, byte) as a table; bytes that are control codes or
// C1 codes (0x80 to 0x9F) are left out, since no terminal is sent those.
std::array<char, 128> line_drawing_table(const char* acsc);

}  // namespace plixen
