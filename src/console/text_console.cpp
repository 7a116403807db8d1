#include "console/text_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "posix/write_all.h"

namespace plixen {
namespace {

// Plain text for a redirected standard output is written in pieces of this
// size, so a long listing to a file does not pile up in memory and goes out
// in few, large writes.
constexpr std::size_t plain_flush_size = 1 << 16;

// The terminal on standard output: to what terminfo says of it, its size,
// and what the line discipline does to a line feed (CR and LF are used for
// cursor moves only where their effect is known).
TerminalCapabilities terminal_capabilities(TerminalCapabilities terminal) {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.rows = size.ws_row;
    terminal.cols = size.ws_col;
  }
  struct termios modes {};
  if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    const tcflag_t line_end = modes.c_oflag & (ONLCR | OCRNL | ONOCR | ONLRET);
    if ((modes.c_oflag & OPOST) == 0 || line_end == 0) {
      terminal.line_feed = LineFeed::as_is;
    } else if (line_end == ONLCR) {
      terminal.line_feed = LineFeed::crlf;
    }
  }
  return terminal;
}

Millis now_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool is_plain_special(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Whether eight bytes hold one below 14: the borrow of subtracting 14 from
// such a byte reaches its top bit, and no byte from 14 up sets it so.
bool word_has_low_byte(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t top_bits = ones * 0x80;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - ones * 14) & ~word & top_bits) != 0;
}

// Whether text may hold one of codes 0, 10 and 13. Listing text seldom
// holds any byte below 14, so that is looked for eight bytes at a time; the
// last word overlaps the one before it rather than leave a tail.
bool may_hold_plain_special(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 8) {
    return std::any_of(text.begin(), text.end(), is_plain_special);
  }
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (word_has_low_byte(text.data() + i)) {
      return true;
    }
  }
  return word_has_low_byte(text.data() + size - 8);
}

// Code 0 is dropped and codes 10 and 13 each become a CR LF line end; the
// text between them goes in one append.
void append_plain(std::string& out, std::string_view text) {
  if (!may_hold_plain_special(text)) {
    out.append(text);
    return;
  }
  const char* next = text.data();
  const char* const end = next + text.size();
  for (;;) {
    const char* const special = std::find_if(next, end, is_plain_special);
    out.append(next, static_cast<std::size_t>(special - next));
    if (special == end) {
      return;
    }
    if (*special != '\0') {
      out += "\r\n";
    }
    next = special + 1;
  }
}

// A terminal that cannot move its cursor still reads what it is sent as
// its own: a name's bytes could set its title or its clipboard, or be a C1
// code on an 8-bit terminal. It gets the lines a file gets, with each byte
// as the glyph the screen would show: a tab as blanks to the next stop of
// the screen's (every eighth column), a bell as a bell. The cursor moves
// of codes 11, 12 and 29 to 31 cannot be made on a line; code 28 over a
// fresh line passes a blank.
void append_glyphs(std::string& out, std::string_view text, const GlyphTable& glyphs, int& column) {
  const auto put = [&](std::string_view glyph) {
    out.append(glyph);
    ++column;
  };
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    switch (code) {
      case 7: out += '\a'; break;
      case 9: do { put(" ");
        } while (column % 8 != 0);
        break;
      case 10:
      case 13:
        out += "\r\n";
        column = 0;
        break;
      case 28: put(" "); break;
      case 11:
      case 12:
      case 29:
      case 30:
      case 31: break;
      default: put(glyphs[code].text()); break;
    }
  }
}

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

TextConsole::TextConsole() : decoder_(esc_delay_from(std::getenv("ESCDELAY"))) {}

// A safety net for an exit that skipped restore(); errors are no longer
// reported from here, the program is already ending.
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
  stdin_tty_ = ::isatty(STDIN_FILENO) == 1;
  struct stat input {};
  stdin_regular_ = ::fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode);
  stdout_console_ = ::isatty(STDOUT_FILENO) == 1;
  terminal_ = stdout_console_ ? terminfo_capabilities(std::getenv("TERM"), STDOUT_FILENO)
                              : TerminalCapabilities{};
  if (!colour) {
    terminal_.colours = 0;
  }
  // A terminal that cannot move its cursor is written to as a file is.
  draws_screen_ = stdout_console_ && terminal_.cursor_addressing;
  plain_only_ = !draws_screen_;
  struct stat output {};
  watch_output_ = ::fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode);
  output_failed_ = false;
  if (draws_screen_) {
    glyphs_ = glyphs_for_locale(terminal_);
  } else if (stdout_console_) {
    // Plain lines have no way into a line-drawing set: stand-ins instead.
    TerminalCapabilities lines_only = terminal_;
    lines_only.line_drawing_on.clear();
    lines_only.line_drawing_off.clear();
    glyphs_ = glyphs_for_locale(lines_only);
  }
  plain_column_ = 0;

  TerminalClaim claim;
  claim.keyboard = stdin_tty_;
  claim.screen = draws_screen_;
  claim.interrupt_keys = interrupt_keys;
  if (draws_screen_ && glyphs_.uses_line_drawing()) {
    claim.line_drawing_off = terminal_.line_drawing_off;
  }
  take_terminal(claim);
  broken_pipe_quiet_ = pipe_signal_taken();
  started_ = true;
  if (draws_screen_) {
    writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
    out_ += writer_.begin();
    writer_begun_ = true;
  }
}

void TextConsole::restore() { end(true); }

// The last output goes first, while the signal handlers still guard the
// terminal and SIGPIPE is still handled (a closed pipe is reported, not
// fatal); then the terminal is given back.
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
  if (draws_screen_) {
    out_ += writer_.finish(model_);
  }
  const bool written = write_out();
  const int write_errno = errno;
  give_back_terminal();
  if (!written && report_errors) {
    output_refused(write_errno);
  }
}

void TextConsole::clear_screen() {
  if (!plain_only_) {
    model_.clear_screen();
  }
}

void TextConsole::set_colour(int foreground) {
  if (!plain_only_) {
    model_.set_colour(foreground);
  }
}

void TextConsole::set_colour(int foreground, int background) {
  if (!plain_only_) {
    model_.set_colour(foreground, background);
  }
}

void TextConsole::move_cursor(int row, int col) {
  if (!plain_only_) {
    model_.move_cursor(row, col);
  }
}

// With standard output redirected the screen model is left alone: only the
// writer reads it, and the writer never runs there.
void TextConsole::write_text(std::string_view text) {
  if (!plain_only_) {
    model_.write_text(text);
  }
  if (!draws_screen_) {
    append_unscreened(text);
    write_whole_pieces();
  }
}

void TextConsole::new_line() {
  if (!plain_only_) {
    model_.new_line();
  }
  if (!draws_screen_) {
    out_ += "\r\n";
    plain_column_ = 0;
  }
}

void TextConsole::write_line(std::string_view text) {
  if (!plain_only_) {
    model_.write_text(text);
    model_.new_line();
  }
  if (!draws_screen_) {
    append_unscreened(text);
    out_ += "\r\n";
    plain_column_ = 0;
    write_whole_pieces();
  }
}

// Text where no screen is drawn: a terminal's glyphs, a file's raw bytes.
void TextConsole::append_unscreened(std::string_view text) {
  if (stdout_console_) {
    append_glyphs(out_, text, glyphs_, plain_column_);
  } else {
    append_plain(out_, text);
  }
}

// Plain output goes out in whole pieces; the rest waits for the next piece
// or a key wait.
void TextConsole::write_whole_pieces() {
  if (out_.size() >= plain_flush_size &&
      !write_out(out_.size() / plain_flush_size * plain_flush_size)) {
    output_refused(errno);
  }
}

Key TextConsole::poll_key() {
  if (decoded_) {
    return std::exchange(decoded_, Key());
  }
  if (!stdin_tty_) {
    if (!stdout_console_ && !stdin_regular_) {
      // A key already there is taken without a wait, and without writing
      // out what is held; one that is not yet there is waited for below.
      unsigned char byte = 0;
      const ssize_t n = read_byte_if_there(byte);
      if (n == 1) {
        return Key::character(byte);
      }
      if (n == 0) {
        input_ended();
        return Key();
      }
    }
    if (must_show_before_key_wait()) {
      flush();
    }
    return read_redirected_byte();
  }
  // Keys typed ahead go out at once: without drawing the screen (it is
  // drawn once none is left, before the caller waits) and without reading
  // the clock (with nothing pending there is no pause to judge). Per key,
  // either cost more than the key itself, and a long unbracketed paste is
  // a key per byte. With a sequence half read, its rest may be waiting: it
  // is read before the pause is judged.
  if (!decoder_.deadline()) {
    if (const Key key = decoder_.next(Millis{0})) {
      return key;
    }
  }
  flush();
  read_keyboard();
  return decoder_.next(now_ms());
}

void TextConsole::wait_for_key() {
  if (!stdin_tty_) {
    return;  // a redirected read waits by itself, and poll_key showed what it must
  }
  flush();
  if (decoded_) {
    return;
  }
  const Millis now = now_ms();
  decoded_ = decoder_.next(now);
  if (decoded_) {
    return;
  }
  int timeout = -1;
  if (const auto deadline = decoder_.deadline()) {
    timeout = static_cast<int>(std::clamp<Millis>(*deadline - now, 0, INT_MAX));
  }
  // A resume or a resize just returns; the caller polls again and repaints.
  if (wait_for_input_or_news(true, timeout, watch_output_) == WaitEnd::output_gone) {
    output_gone();
  }
}

void TextConsole::discard_typeahead() {
  if (!stdin_tty_) {
    return;
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  decoded_ = Key();
}

void TextConsole::pause(int milliseconds) {
  flush();
  const Millis end = now_ms() + milliseconds;
  for (Millis left = milliseconds; left > 0; left = end - now_ms()) {
    wait_for_input_or_news(false, static_cast<int>(left));
    flush();  // a resume in the middle repaints at once
  }
}

void TextConsole::flush() {
  take_signal_news();
  if (draws_screen_ && writer_begun_) {
    if (started_) {
      writer_.render(model_, out_);
    } else {
      // Written after the end: shown, then the colours reset once more.
      std::string late;
      writer_.render(model_, late);
      if (!late.empty()) {
        out_ += late;
        out_ += "\x1b[0m";
      }
    }
  }
  if (!write_out()) {
    output_refused(errno);
  }
}

void TextConsole::take_signal_news() {
  const TerminalNews news = take_terminal_news();
  if (!draws_screen_ || !started_) {
    return;
  }
  if (news.resized) {
    writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
    writer_.invalidate();
  }
  if (news.resumed) {
    writer_.invalidate();
  }
}

// One byte of standard input if it can be read without waiting: 1, 0 at
// the end of the input, -1 when it would wait or the system cannot tell
// (then the caller waits in the ordinary way, which also reports errors).
ssize_t TextConsole::read_byte_if_there(unsigned char& byte) {
  struct iovec one {
    &byte, 1
  };
  ssize_t n;
  do {
    n = ::preadv2(STDIN_FILENO, &one, 1, -1, RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : n;
}

// A terminal shows what was written before each key is waited for. A file
// or a pipe only needs it before a wait that would block: whoever sends the
// keys may be waiting to read it first. Keys already there (a regular file
// of keys never blocks) are taken with the output still held, so a long
// redirected listing goes out in whole pieces.
bool TextConsole::must_show_before_key_wait() const {
  if (stdout_console_) {
    return true;
  }
  if (stdin_regular_) {
    return false;
  }
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  return ::poll(&input, 1, 0) != 1;
}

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

// Takes whatever the keyboard has sent, without waiting. The descriptor
// stays blocking (it is shared with the shell): poll says when a read
// cannot block.
void TextConsole::read_keyboard() {
  for (;;) {
    struct pollfd input {
      STDIN_FILENO, POLLIN, 0
    };
    const int ready = ::poll(&input, 1, 0);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    unsigned char bytes[256];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      const Millis now = now_ms();
      for (ssize_t i = 0; i < n; ++i) {
        decoder_.feed(bytes[i], now);
      }
      if (static_cast<std::size_t>(n) < sizeof bytes) {
        return;
      }
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      return;
    }
    input_ended();  // end of file, or EIO once the terminal has gone
    return;
  }
}

// One byte per read, so nothing past the key taken is consumed from a
// shared input. With the screen on a terminal the wait is in ppoll, so a
// resume or a resize repaints while no key comes; with nothing to repaint
// the read itself waits.
Key TextConsole::read_redirected_byte() {
  // A pipe's reader that goes away while we wait is told only by poll. A
  // regular file of keys never makes the read wait.
  bool wait_first = draws_screen_ || (watch_output_ && !stdin_regular_);
  for (;;) {
    if (wait_first) {
      const WaitEnd woken = wait_for_input_or_news(true, -1, watch_output_);
      if (woken == WaitEnd::output_gone) {
        output_gone();
        return Key();
      }
      if (woken == WaitEnd::other) {
        flush();  // woken by a resume or a resize: repaint, then wait on
        continue;
      }
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      return Key::character(byte);
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone left standard input non-blocking: wait for it in ppoll
      // rather than spin on the read.
      wait_first = true;
      continue;
    }
    input_ended();
    return Key();
  }
}

// Standard output's reader has gone while nothing was being written: the
// same end as a write refused with EPIPE, now rather than at the next write.
void TextConsole::output_gone() {
  out_.clear();
  if (!output_failed_) {
    output_failed_ = true;
    output_refused(EPIPE);
  }
}

void TextConsole::input_ended() {
  if (on_end_ != nullptr) {
    on_end_(ConsoleEnd::input_ended, 0);
  }
}

void TextConsole::output_refused(int error) {
  if (on_end_ != nullptr) {
    on_end_(ConsoleEnd::output_refused, error);
  }
}

}  // namespace plixen
