// The bytes that show each PC character code on the terminal, worked out
// once at start for the locale's character set: the PC glyphs in UTF-8, or
// in an 8-bit (or other) character set what it has of them, with
// box-drawing and block characters from the terminal's line-drawing set or
// as ASCII stand-ins.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/terminal_caps.h"

namespace plixen {

struct Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  bool line_drawing = false;  // goes out inside the terminal's line-drawing set
  bool blank = false;         // shows nothing: a space, an empty cell, a no-break space

  std::string_view text() const { return {bytes.data(), size}; }
};

class GlyphTable {
 public:
  // The PC glyphs in UTF-8 (code 0, an empty cell, as a blank).
  GlyphTable();
  // The PC glyphs in `codeset` (a name iconv knows), line drawing as
  // `caps` offers it. Only characters of one byte there are kept; a set
  // that does not keep ASCII as it is counts as plain ASCII.
  GlyphTable(std::string_view codeset, const TerminalCapabilities& caps);

  const Glyph& operator[](std::uint8_t code) const { return glyphs_[code]; }
  bool uses_line_drawing() const { return uses_line_drawing_; }

 private:
  std::array<Glyph, 256> glyphs_{};
  bool uses_line_drawing_ = false;
};

bool is_utf8_codeset(std::string_view codeset);

// The table for the character set of the locale the environment names
// (LC_ALL, LC_CTYPE, LANG). A named locale that is not installed still
// counts by the character set in its name ("en_US.UTF-8"). The program's
// own locale is left as it was.
GlyphTable glyphs_for_locale(const TerminalCapabilities& caps);

// UTF-8 glyph of a PC character code; code 0 is an empty cell (a blank).
std::string_view cp437_glyph(std::uint8_t code);

}  // namespace plixen
