// The text console: the operations the listing writes and reads through,
// over the output (a screen drawn on the terminal, or plain lines) and the
// input (the keyboard, or redirected keys) it chooses at its start. It
// takes the terminal at its start and gives it back at its end through the
// terminal owner, which alone changes the terminal's modes and keeps them
// safe however the program ends.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "console/console_input.h"
#include "console/console_output.h"
#include "console/key.h"
#include "console/key_decoder.h"
#include "console/terminal_owner.h"

namespace plixen {

// The lone-Esc wait from an ESCDELAY value (milliseconds): unset or not a
// number gives default_esc_delay; others are held between 5 ms and 2 s.
Millis esc_delay_from(const char* value);

// What ends the run from inside the console: the keys ran out (redirected
// input at its end, a keyboard that went away), or standard output refused
// a write.
enum class ConsoleEnd { input_ended, output_refused };

// The program's end handler, which the console reports to when it cannot
// go on while the run goes on; `error` is the errno of a refused write. It
// ends the run: the listing has no other way to stop.
using ConsoleEndHandler = void (*)(ConsoleEnd what, int error);

class TextConsole {
 public:
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  static TextConsole& instance();

  // Takes the terminal: raw keyboard, hidden cursor, signal handlers. The
  // terminal's capabilities and the locale's glyphs are looked up here,
  // once; with `colour` false no colour sequence is ever sent.
  void start(ConsoleEndHandler on_end, InterruptKeys interrupt_keys = InterruptKeys::characters,
             bool colour = true);
  // Idempotent: flushes output, shows the cursor, resets colours, restores
  // the keyboard mode and the signal dispositions.
  void restore();

  // The run is ending: from here on the console reports to its end handler
  // no more, and keeps what goes wrong for the ending, which asks after
  // each of its steps.
  void hold_ends();
  // The errno of the write refused since hold_ends(), once; 0 for none.
  int take_refused_write() { return std::exchange(refused_write_, 0); }
  // The console cannot go on: the keys have run out, or standard output
  // was given up. A wait for a key stops.
  bool ended() const { return input_ended_ || output_failed_; }

  // Draws on the screen that the next render shows: `draw_on` gets the
  // screen model, whose clears, colours and cursor moves are the console's
  // own. Plain lines (a file, a pipe, a terminal that cannot move its
  // cursor) have none of them, and there `draw_on` is not called at all.
  template <std::invocable<ScreenModel&> Draw>
  void draw(const Draw& draw_on) {
    if (output_ == &screen_) {
      draw_on(screen_.model());
    }
  }

  // Text reaches every output: the screen model, or plain lines.
  void write_text(std::string_view text);
  void new_line();
  // write_text and new_line in one.
  void write_line(std::string_view text);

  // Never waits on the keyboard: no key, an ordinary character or an
  // extended key. From redirected input it waits for one byte and returns
  // it as a character.
  Key poll_key();
  // Sleeps in the kernel until a key may be ready (or a pending Esc times out).
  void wait_for_key();
  // Drops keys typed ahead.
  void discard_typeahead();
  void pause(int milliseconds);
  void flush();

  // Whether standard output refused with EPIPE (its reader has gone) ends
  // the program by SIGPIPE, as it ends any filter: not when whoever started
  // us ignores SIGPIPE, and so asks to be told of the failure instead.
  bool broken_pipe_ends_quietly() const { return broken_pipe_quiet_; }

  bool stdin_is_console() const { return input_->on_terminal(); }
  bool stdout_is_console() const { return output_->on_terminal(); }
  // Whether the screen may show colours (not on a terminal with fewer than
  // eight, nor when they were declined).
  bool shows_colour() const { return output_->shows_colour(); }

 private:
  TextConsole();
  ~TextConsole();

  void end(bool report_errors);
  void take_signal_news();
  bool write_out(std::size_t count = std::string::npos);
  void write_whole_pieces();
  void act_on(InputEvent event);
  void output_gone();
  void output_refused(int error);

  // Chosen at the start. Before the first one: a file's plain lines and
  // keys from a pipe; after the end, what the start chose stays.
  PlainLines plain_;
  DrawnScreen screen_;
  ConsoleOutput* output_ = &plain_;
  RedirectedInput redirected_;
  KeyboardInput keyboard_;
  ConsoleInput* input_ = &redirected_;
  std::string out_;
  ConsoleEndHandler on_end_ = nullptr;
  bool holding_ends_ = false;
  bool input_ended_ = false;
  int refused_write_ = 0;
  bool started_ = false;
  bool output_failed_ = false;
  // Before the start SIGPIPE has its disposition from whoever started us: a
  // write that comes back with EPIPE then means the signal is ignored.
  bool broken_pipe_quiet_ = false;
};

}  // namespace plixen
