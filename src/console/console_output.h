// Where the console's output goes, chosen once at the start: a screen drawn
// on a terminal that can move its cursor, or plain lines for a file, a pipe
// or a terminal that cannot. Both append the bytes for standard output to
// the console's buffer; the console writes that buffer out.
#pragma once

#include <string>
#include <string_view>

#include "console/glyph_table.h"
#include "console/screen_model.h"
#include "console/terminal_caps.h"
#include "console/terminal_owner.h"
#include "console/terminal_writer.h"

namespace plixen {

class ConsoleOutput {
 public:
  virtual void write_text(std::string_view text, std::string& out) = 0;
  virtual void new_line(std::string& out) = 0;
  // write_text then new_line: a listing writes nearly all it writes so.
  virtual void write_line(std::string_view text, std::string& out) = 0;
  // Appends what brings the terminal up to date with what was written.
  virtual void render(std::string& out) = 0;
  // Appends the last bytes of the run.
  virtual void finish(std::string& out) = 0;
  // A resume or a resize that signals told of.
  virtual void take_news(const TerminalNews& news) = 0;

  // Standard output is a terminal.
  virtual bool on_terminal() const = 0;
  virtual bool shows_colour() const = 0;

 protected:
  ConsoleOutput() = default;
  ConsoleOutput(const ConsoleOutput&) = default;
  ConsoleOutput& operator=(const ConsoleOutput&) = default;
  ~ConsoleOutput() = default;
};

// The screen model, drawn on the terminal by its writer at each render.
class DrawnScreen final : public ConsoleOutput {
 public:
  DrawnScreen() = default;
  // `terminal` as terminfo gives it; the glyphs are the locale's.
  explicit DrawnScreen(TerminalCapabilities terminal);

  // What the terminal owner sends, in an emergency, before its reset: the
  // line-drawing set's off string where the glyphs use the set.
  std::string_view line_drawing_off() const;
  // The writer's first bytes, once the terminal is taken: the size and
  // what a line feed becomes are asked of it in its new modes.
  void begin(std::string& out);

  // What the console draws on: clears, colours and cursor moves go to it
  // directly, text through write_text and the like.
  ScreenModel& model() { return model_; }

  void write_text(std::string_view text, std::string& out) override;
  void new_line(std::string& out) override;
  void write_line(std::string_view text, std::string& out) override;
  void render(std::string& out) override;
  void finish(std::string& out) override;
  void take_news(const TerminalNews& news) override;

  bool on_terminal() const override { return true; }
  bool shows_colour() const override { return terminal_.has_colour(); }

 private:
  ScreenModel model_;
  TerminalCapabilities terminal_;  // from terminfo; size and line feed asked anew at each resize
  GlyphTable glyphs_;
  TerminalWriter writer_;
  bool finished_ = false;
  // The writer's lowest row showing anything after the last render.
  int lowest_shown_ = 0;
};

// Lines of text: a file's or a pipe's raw bytes, or on a terminal without
// cursor moves each byte's glyph. No screen is drawn, so only text comes
// here: the console draws no clears, colours or cursor moves on lines.
class PlainLines final : public ConsoleOutput {
 public:
  // Before the start: a file's bytes.
  PlainLines() = default;
  // `terminal` is what terminfo says of standard output when `on_terminal`;
  // only whether it shows colour counts otherwise.
  PlainLines(const TerminalCapabilities& terminal, bool on_terminal);

  void write_text(std::string_view text, std::string& out) override;
  void new_line(std::string& out) override;
  void write_line(std::string_view text, std::string& out) override;
  void render(std::string&) override {}
  void finish(std::string&) override {}
  void take_news(const TerminalNews&) override {}

  bool on_terminal() const override { return on_terminal_; }
  bool shows_colour() const override { return shows_colour_; }

 private:
  GlyphTable glyphs_;
  bool on_terminal_ = false;
  bool shows_colour_ = TerminalCapabilities{}.has_colour();
  int column_ = 0;  // of the line a terminal is on
};

}  // namespace plixen
