// Renders the screen model on an ANSI terminal: PC colours as SGR, each byte
// as its CP437 glyph in UTF-8, and only the cells that changed since the
// previous render.
#pragma once

#include <string>

#include "console/screen_model.h"

namespace plixen {

class TerminalWriter {
 public:
  // rows/cols: the terminal's size; cells outside it are not drawn.
  TerminalWriter(int rows = screen_rows, int cols = screen_cols);

  // Bytes that hide the cursor at the start of the run.
  std::string begin();
  // Appends the bytes that bring the terminal from its last known state to
  // `model`, and leaves the terminal's cursor at the model's cursor.
  void render(ScreenModel& model, std::string& out);
  // Bytes that end the run: colours reset, cursor shown where output stopped.
  std::string finish(const ScreenModel& model);
  // Forget what the terminal shows (after a suspend), so the next render repaints.
  void invalidate();
};

// UTF-8 glyph of a PC character code; code 0 is an empty cell (a blank).
std::string_view cp437_glyph(std::uint8_t code);

}  // namespace plixen
