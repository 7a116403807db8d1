// A program's byte stream replayed as a terminal without background-colour
// erase shows it: an erase leaves cells in the terminal's own colours, and
// only what is written after it shows in the program's.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plixen::test {

struct WrittenCell {
  bool written = false;  // a glyph went here after the last erase that reached it
  std::string glyph;     // UTF-8, as the terminal shows it
  int foreground = -1;   // PC colour numbers; -1: the terminal's own colour
  int background = -1;
  bool blink = false;
  bool bold = false;
  // The foreground as a terminal of eight colours shows it: bold makes a
  // base colour bright.
  int shown_foreground() const {
    return bold && foreground >= 0 && foreground < 8 ? foreground + 8 : foreground;
  }
};

class WrittenCells {
 public:
  explicit WrittenCells(int rows = 25, int cols = 80);
  // The replay of `bytes` from a fresh terminal.
  explicit WrittenCells(const std::string& bytes, int rows = 25, int cols = 80);
  ~WrittenCells();
  WrittenCells(const WrittenCells&) = delete;
  WrittenCells& operator=(const WrittenCells&) = delete;

  void feed(const std::string& bytes);
  const WrittenCell& at(int row, int col) const;  // 1-based
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  struct Replay;
  int rows_;
  int cols_;
  std::vector<WrittenCell> cells_;
  std::unique_ptr<Replay> replay_;
};

}  // namespace plixen::test
