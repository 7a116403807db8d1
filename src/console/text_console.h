// The text console: the screen model, its one writer to the terminal (or the
// plain path when standard output is redirected), and the keyboard poll:
// the operations the listing writes and reads through. It takes the
// terminal at its start and gives it back at its end through the terminal
// owner, which alone changes the terminal's modes and keeps them safe
// however the program ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/key.h"
#include "console/key_decoder.h"
#include "console/screen_model.h"
#include "console/terminal_owner.h"
#include "console/terminal_writer.h"

namespace plixen {

// The lone-Esc wait from an ESCDELAY value (milliseconds): unset or not a
// number gives default_esc_delay; others are held between 5 ms and 2 s.
Millis esc_delay_from(const char* value);

// What ends the run from inside the console: the keys ran out (redirected
// input at its end, a keyboard that went away), or standard output refused
// a write.
enum class ConsoleEnd { input_ended, output_refused };

// The program's end handler, which the console reports to when it cannot
// go on; `error` is the errno of a refused write. It ends the run.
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

  void clear_screen();
  void set_colour(int foreground);
  void set_colour(int foreground, int background);
  void move_cursor(int row, int col);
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

  bool stdin_is_console() const { return stdin_tty_; }
  bool stdout_is_console() const { return stdout_console_; }
  // Whether the screen may show colours (not on a terminal with fewer than
  // eight, nor when they were declined).
  bool shows_colour() const { return terminal_.has_colour(); }

 private:
  TextConsole();
  ~TextConsole();

  void end(bool report_errors);
  void take_signal_news();
  bool write_out(std::size_t count = std::string::npos);
  bool must_show_before_key_wait() const;
  static ssize_t read_byte_if_there(unsigned char& byte);
  void write_whole_pieces();
  void append_unscreened(std::string_view text);
  void read_keyboard();
  Key read_redirected_byte();
  void input_ended();
  void output_gone();
  void output_refused(int error);

  ScreenModel model_;
  TerminalCapabilities terminal_;  // from terminfo; size and line feed asked anew at each resize
  GlyphTable glyphs_;
  TerminalWriter writer_;
  KeyDecoder decoder_;
  std::string out_;
  Key decoded_;  // a key decoded while waiting, not yet handed out
  ConsoleEndHandler on_end_ = nullptr;
  bool stdin_tty_ = false;
  bool stdin_regular_ = false;  // keys from a regular file: a read never waits
  bool stdout_console_ = false;
  // Standard output is a terminal the screen is drawn on; one that cannot
  // move its cursor gets the plain lines a file gets.
  bool draws_screen_ = false;
  bool plain_only_ = false;  // nothing draws the screen from the model: no model to keep
  int plain_column_ = 0;     // of the plain line a terminal without cursor moves is on
  bool started_ = false;
  bool writer_begun_ = false;
  bool output_failed_ = false;
  // Standard output is a pipe: a wait for a key also watches for its
  // reader going away.
  bool watch_output_ = false;
  // Before the start SIGPIPE has its disposition from whoever started us: a
  // write that comes back with EPIPE then means the signal is ignored.
  bool broken_pipe_quiet_ = false;
};

}  // namespace plixen
