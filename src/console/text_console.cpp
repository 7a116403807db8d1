#include "console/text_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "posix/write_all.h"

namespace plixen {
namespace {

// Plain text for a redirected standard output is written in pieces of this
// size, so a long listing to a file does not pile up in memory and goes out
// in few, large writes.
constexpr std::size_t plain_flush_size = 1 << 16;

}  // namespace

Millis esc_delay_from(const char* value) {
  if (value == nullptr || *value < '0' || *value > '9') {
    return default_esc_delay;
  }
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0') {
    return default_esc_delay;
  }
  constexpr long shortest = 5;  // shorter splits sequences that arrive in two reads
  constexpr long longest = 2000;
  if (errno == ERANGE) {
    return longest;
  }
  return std::clamp(ms, shortest, longest);
}

TextConsole::TextConsole() = default;

// A safety net: every end of the run gives the terminal back through
// restore() before it exits. Nothing is reported from here: the exit is
// under way.
TextConsole::~TextConsole() { end(false); }

TextConsole& TextConsole::instance() {
  static TextConsole console;
  return console;
}

void TextConsole::start(ConsoleEndHandler on_end, InterruptKeys interrupt_keys, bool colour) {
  if (started_) {
    return;
  }
  on_end_ = on_end;
  const bool keyboard = ::isatty(STDIN_FILENO) == 1;
  OutputKind output;
  output.terminal = ::isatty(STDOUT_FILENO) == 1;
  TerminalCapabilities terminal = output.terminal
                                      ? terminfo_capabilities(std::getenv("TERM"), STDOUT_FILENO)
                                      : TerminalCapabilities{};
  if (!colour) {
    terminal.colours = 0;
  }
  // A terminal that cannot move its cursor is written to as a file is.
  output.screen = output.terminal && terminal.cursor_addressing;
  struct stat out{};
  output.pipe = ::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
  struct stat in{};
  output.other_terminal =
      output.terminal && keyboard && ::fstat(STDIN_FILENO, &in) == 0 && in.st_rdev != out.st_rdev;
  output_failed_ = false;

  TerminalClaim claim;
  claim.keyboard = keyboard;
  claim.screen = output.screen;
  claim.interrupt_keys = interrupt_keys;
  if (output.screen) {
    screen_ = DrawnScreen(terminal);
    output_ = &screen_;
    claim.line_drawing_off = screen_.line_drawing_off();
  } else {
    plain_ = PlainLines(terminal, output.terminal);
    output_ = &plain_;
  }
  if (keyboard) {
    keyboard_ = KeyboardInput(esc_delay_from(std::getenv("ESCDELAY")), output);
    input_ = &keyboard_;
  } else {
    redirected_ = RedirectedInput(output);
    input_ = &redirected_;
  }

  take_terminal(claim);
  broken_pipe_quiet_ = pipe_signal_taken();
  started_ = true;
  if (output.screen) {
    screen_.begin(out_);
  }
}

void TextConsole::restore() { end(true); }

// The last output goes first, while the signal handlers still guard the
// terminal and SIGPIPE is still handled (a closed pipe comes back as EPIPE,
// for the ending to judge); then the terminal is given back.
void TextConsole::end(bool report_errors) {
  if (!started_) {
    if (report_errors) {
      flush();
    } else {
      write_out();
    }
    return;
  }
  take_signal_news();  // a resume not yet repainted is repainted in full now
  started_ = false;
  output_->finish(out_);
  const bool written = write_out();
  const int write_errno = errno;
  give_back_terminal();
  if (!written && report_errors) {
    output_refused(write_errno);
  }
}

void TextConsole::write_text(std::string_view text) {
  output_->write_text(text, out_);
  write_whole_pieces();
}

void TextConsole::new_line() { output_->new_line(out_); }

void TextConsole::write_line(std::string_view text) {
  output_->write_line(text, out_);
  write_whole_pieces();
}

// Plain output goes out in whole pieces; the rest waits for the next piece
// or a key wait. A drawn screen holds nothing here between its renders.
void TextConsole::write_whole_pieces() {
  if (out_.size() >= plain_flush_size &&
      !write_out(out_.size() / plain_flush_size * plain_flush_size)) {
    output_refused(errno);
  }
}

Key TextConsole::poll_key() {
  KeyRead read = input_->key_there();
  if (!read.key && read.event == InputEvent::none) {
    if (input_->must_show_before_read()) {
      flush();
    }
    read = input_->read_key();
    while (read.event == InputEvent::repaint) {
      flush();
      read = input_->read_key();
    }
  }
  act_on(read.event);
  return read.key;
}

void TextConsole::wait_for_key() {
  if (input_->must_show_before_wait()) {
    flush();
  }
  act_on(input_->wait_for_key());
}

void TextConsole::discard_typeahead() { input_->discard_typeahead(); }

void TextConsole::pause(int milliseconds) {
  flush();
  const Millis end = monotonic_ms() + milliseconds;
  for (Millis left = milliseconds; left > 0; left = end - monotonic_ms()) {
    wait_for_input_or_news(false, static_cast<int>(left));
    flush();  // a resume in the middle repaints at once
  }
}

void TextConsole::flush() {
  take_signal_news();
  output_->render(out_);
  if (!write_out()) {
    output_refused(errno);
  }
}

void TextConsole::take_signal_news() { output_->take_news(take_terminal_news()); }

// Writes out the first `count` bytes buffered, all of them by default.
// After one failure stdout is given up: later output is dropped and the
// failure is reported once.
bool TextConsole::write_out(std::size_t count) {
  if (output_failed_) {
    out_.clear();
    return true;
  }
  count = std::min(count, out_.size());
  const int error = write_all(STDOUT_FILENO, std::string_view(out_).substr(0, count));
  out_.erase(0, count);
  if (error != 0) {
    out_.clear();
    output_failed_ = true;
    errno = error;
    return false;
  }
  return true;
}

void TextConsole::hold_ends() { holding_ends_ = true; }

void TextConsole::act_on(InputEvent event) {
  switch (event) {
    case InputEvent::none:
    case InputEvent::repaint: break;
    case InputEvent::ended:
      input_ended_ = true;
      if (!holding_ends_ && on_end_ != nullptr) {
        on_end_(ConsoleEnd::input_ended, 0);
      }
      break;
    case InputEvent::output_gone: output_gone(); break;
  }
}

// Standard output's reader has gone while nothing was being written: the
// same end as a write refused with EPIPE (or, for a terminal that hung up,
// EIO), now rather than at the next write.
void TextConsole::output_gone() {
  out_.clear();
  if (!output_failed_) {
    output_failed_ = true;
    output_refused(output_->on_terminal() ? EIO : EPIPE);
  }
}

// Standard output is given up by now, so this comes once a run.
void TextConsole::output_refused(int error) {
  if (holding_ends_) {
    refused_write_ = error;
  } else if (on_end_ != nullptr) {
    on_end_(ConsoleEnd::output_refused, error);
  }
}

}  // namespace plixen
