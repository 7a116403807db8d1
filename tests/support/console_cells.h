// A program's byte stream replayed as the kernel's own text console
// (TERM=linux) shows its colours. libvterm parses and moves the cursor; the
// console's own rules are applied around it:
// - SGR 90 to 97 is bold and 30 to 37 (the console has no other bright
//   foreground), and 30 to 37 leaves bold as it is (libvterm does too);
// - bold shows a foreground of 0 to 7 bright;
// - an erase (and a row scrolled in) fills with the pen's colours and its
//   blinking, but not its bold;
// - a blinking cell, blank or not, shows a bright background: that is how
//   the console blinks.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plixen::test {

struct ConsoleCell {
  std::string glyph = " ";  // UTF-8; an erased cell shows a space
  int foreground = 7;       // PC colour numbers; the console's own are grey on black
  int background = 0;
  bool bold = false;
  bool blink = false;

  // The colours the console shows the cell in.
  int shown_foreground() const { return bold && foreground < 8 ? foreground + 8 : foreground; }
  int shown_background() const { return blink ? background + 8 : background; }
};

class ConsoleCells {
 public:
  explicit ConsoleCells(const std::string& bytes, int rows = 25, int cols = 80);
  ~ConsoleCells();
  ConsoleCells(const ConsoleCells&) = delete;
  ConsoleCells& operator=(const ConsoleCells&) = delete;

  const ConsoleCell& at(int row, int col) const;  // 1-based
  int cursor_row() const;
  int cursor_col() const;

 private:
  struct Replay;
  int rows_;
  int cols_;
  std::vector<ConsoleCell> cells_;
  std::unique_ptr<Replay> replay_;
};

// The bytes with every SGR parameter of 90 to 97 made bold and its base
// colour, as the console takes it.
std::string console_sgr(const std::string& bytes);

}  // namespace plixen::test
