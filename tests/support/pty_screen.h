// Runs the real binary on a pseudo-terminal and reads the screen back
// through libvterm, as a person at an 80x25 terminal would see it. The
// terminal may also stand empty, for a child of the test program to take.
#pragma once

#include <termios.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plixen::test {

// One cell as seen: the character (UTF-8), PC colour numbers, blinking.
struct SeenCell {
  std::string glyph;   // " " for an empty cell
  int foreground = 7;  // PC numbering 0..15 (terminal default shows as 7)
  int background = 0;  // PC numbering 0..7 (terminal default shows as 0)
  bool blink = false;
  bool default_background = false;  // the terminal's own background, not one the program set
  bool bold = false;  // the PC screen has no bold: a bright colour must come as a colour
  bool reverse = false;

  // The glyph shows nothing (a space, an empty cell, a no-break space), so
  // the foreground does not show either: comparisons of what the terminal
  // shows look at a blank's glyph, background and blinking only.
  bool blank() const;
};

struct PtyOptions {
  std::string dir = ".";
  std::vector<std::string> args;
  // TERM is xterm-256color and LANG C.UTF-8 unless given; the caller's
  // own locale variables are not passed on.
  std::vector<std::pair<std::string, std::string>> env;
  int rows = 25;
  int cols = 80;
  bool stdout_to_pty = true;  // false: stdout to a pipe (keys from the pty only)
  std::string program;        // empty: the plixen binary under test
  // false: a terminal without the alternate screen (xterm's titeInhibit), so
  // a program that switches to it and back still leaves its last screen shown.
  bool alternate_screen = true;
  // The terminal's own colours are black on white: cells in the default
  // colours are seen as foreground 0 on background 7.
  bool light_background = false;
  // An 8-bit terminal: bytes from 0xA0 up are ISO-8859-1 characters and
  // 0x80 to 0x9F are C1 control codes (0x9B is CSI), as in an xterm not
  // in UTF-8 mode.
  bool eight_bit = false;
  // false: no program is started; a child the test forks takes the
  // terminal with take_in_child (dir, args, env, program and stdout_to_pty
  // are then unused).
  bool run_program = true;
};

class PtyScreen {
 public:
  explicit PtyScreen(const PtyOptions& options);
  ~PtyScreen();  // kills the child if still running
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  void send(const std::string& bytes);  // as typed at the keyboard
  // The window takes a new size: the emulator's screen, and the pty's,
  // which sends the program SIGWINCH.
  void resize(int rows, int cols);
  // Pumps output into the emulator until `done` holds or the timeout passes.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);
  bool wait_for_text(int row, const std::string& text,
                     int timeout_ms = 10000);  // row contains text
  // Pumps output until the program has taken the terminal out of canonical
  // mode, i.e. keys sent from now on reach it as typed (not echoed, not
  // held back as a line). Use before typing when nothing shows on screen.
  bool wait_for_raw_mode(int timeout_ms = 10000);
  // Pumps for a quiet period with no output (for checking nothing changes).
  void settle(int quiet_ms = 200);

  std::string row_text(int row) const;    // 1-based, trailing blanks kept, UTF-8
  SeenCell cell(int row, int col) const;  // 1-based
  int cursor_row() const;                 // 1-based
  int cursor_col() const;
  bool cursor_visible() const;
  const std::string& raw_output() const;  // every byte the program wrote to the pty
  std::string piped_stdout() const;       // with stdout_to_pty false

  // What the program wrote since the last call, read until it holds
  // `wanted` (or the timeout passes).
  std::string output_until(const std::string& wanted, int timeout_ms = 5000);

  // The modes the line discipline has now.
  termios modes() const;
  // The terminal goes away: both ends are closed, so the program's reads
  // end (with EIO) and its writes fail.
  void hang_up();

  // In a child the test forked: the terminal on `descriptors` (of 0, 1,
  // 2), as the child's controlling terminal in a session of its own when
  // `controlling` (so that a key that makes a signal would make it), and
  // without the master, so that hang_up reaches it.
  void take_in_child(std::initializer_list<int> descriptors, bool controlling) const;

  // Waits for the child to exit; its status (or 128 + signal), -1 on timeout
  // or with no program started.
  int wait_exit(int timeout_ms = 10000);
  int child_pid() const;
  int master_fd() const;

 private:
  struct Impl;
  Impl* impl_;
};

// The program under test on a new 80x25 pty in `dir`, with `args` and
// `env` (on top of the defaults above).
std::unique_ptr<PtyScreen> start_screen(const std::string& dir, std::vector<std::string> args = {},
                                        std::vector<std::pair<std::string, std::string>> env = {});

// The terminal's line discipline is as a shell keeps it: lines, echo and
// the interrupt keys (what a program in raw mode must give back).
bool cooked(int terminal_fd);

// A pseudo-terminal whose slave stands in for the printer. A thread drains
// the master so the program never blocks; bytes() returns all received.
class PtyPrinter {
 public:
  PtyPrinter();
  ~PtyPrinter();
  PtyPrinter(const PtyPrinter&) = delete;
  PtyPrinter& operator=(const PtyPrinter&) = delete;

  const std::string& slave_path() const;
  std::string bytes();  // drains what is there now
  void stop_output();   // tcflow(TCOOFF) on the slave: the printer is "not ready"
  void hang_up();       // closes the master (and the held slave)

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace plixen::test
