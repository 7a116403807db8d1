// The listing's lines in its colours, as SGR sequences for `less -R`: the
// same rows, in the same colours, that plixen shows on its first pages.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "ui/colour_scheme.h"

namespace plixen::bench {

// A PC colour (bright from 8, blinking from 16) as the shortest SGR
// sequence that sets it; a row's pieces never blink, so none has to undo it.
inline std::string sgr_for(int pc) {
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int base = ansi[pc & 7] + ((pc & 8) != 0 ? 90 : 30);
  return "\x1b[" + std::to_string(base) + ((pc & 16) != 0 ? ";5m" : "m");
}

inline std::string coloured_listing(const std::vector<test::Conference>& conferences) {
  const ColourScheme& c = colour_mode_scheme;
  std::string out = sgr_for(c.colour_name) + test::header + "\x1b[m\n\n";
  // The row's six pieces and where each ends (a QWK number within four digits).
  const int colours[] = {c.colour_name, c.colour_prompt, c.colour_type,
                         c.colour_file, c.colour_handle, c.colour_alert};
  const std::size_t ends[] = {32, 37, 41, 51, 62, std::string::npos};
  for (const test::Conference& conference : conferences) {
    const std::string row = test::expected_row(conference);
    std::size_t begin = 0;
    for (int i = 0; i < 6; ++i) {
      const std::size_t end = std::min(ends[i], row.size());
      out += sgr_for(colours[i]) + row.substr(begin, end - begin);
      begin = end;
    }
    out += "\x1b[m\n";
  }
  return out;
}

}  // namespace plixen::bench
