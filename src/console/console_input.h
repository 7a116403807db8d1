// Where the console's keys come from, chosen once at the start: the
// keyboard of a terminal, or redirected input, each byte a key (a regular
// file read ahead a block at a time where no screen is drawn, anything
// else a byte at a time). A read or a wait says what happened besides the
// key as a value; the console acts on it (after a resume or a resize shows
// the screen again and reads on, reports the end of the keys or of
// standard output's reader).
#pragma once

#include <sys/types.h>

#include <array>

#include "console/key.h"
#include "console/key_decoder.h"

namespace plixen {

// The monotonic clock, as the key decoder and the pauses count time.
Millis monotonic_ms();

// What came of a read or a wait, besides a key.
enum class InputEvent {
  none,
  ended,        // the keys ran out: input at its end, a keyboard gone
  output_gone,  // standard output, a pipe, has no reader left
  repaint,      // woken by a resume or a resize: repaint, then read again
};

struct KeyRead {
  Key key;
  InputEvent event = InputEvent::none;
};

// What the keys' waits must know of standard output, told once at the start.
struct OutputKind {
  bool terminal = false;  // a terminal: what is held is shown before every wait
  bool screen = false;    // a screen is drawn on it, to repaint after a resume or a resize
  bool pipe = false;      // a pipe: a wait also watches for its reader going away
  // A terminal other than the keyboard's: a wait also watches for its
  // hang-up, which the keyboard would never tell.
  bool other_terminal = false;
};

class ConsoleInput {
 public:
  // A key that is already there, taken without a wait and before what the
  // console holds is shown; no key when it takes one.
  virtual KeyRead key_there() = 0;
  // Whether what the console holds must be shown before read_key.
  virtual bool must_show_before_read() = 0;
  // The next key. The keyboard's is what it has sent, never waited for; a
  // redirected one is waited for.
  virtual KeyRead read_key() = 0;
  // Whether what the console holds must be shown before wait_for_key.
  virtual bool must_show_before_wait() const = 0;
  // Sleeps until a key may be ready (or a pending Esc times out).
  virtual InputEvent wait_for_key() = 0;
  // Drops keys typed ahead.
  virtual void discard_typeahead() = 0;

  // Standard input is a terminal.
  virtual bool on_terminal() const = 0;

 protected:
  ConsoleInput() = default;
  ConsoleInput(const ConsoleInput&) = default;
  ConsoleInput& operator=(const ConsoleInput&) = default;
  ~ConsoleInput() = default;
};

// The keyboard, raw: its bytes go through the key decoder.
class KeyboardInput final : public ConsoleInput {
 public:
  KeyboardInput() = default;
  KeyboardInput(Millis esc_delay, const OutputKind& output);

  KeyRead key_there() override;
  bool must_show_before_read() override { return true; }
  KeyRead read_key() override;
  bool must_show_before_wait() const override { return true; }
  InputEvent wait_for_key() override;
  void discard_typeahead() override;

  bool on_terminal() const override { return true; }

 private:
  bool read_keyboard();

  KeyDecoder decoder_;
  Key decoded_;  // a key decoded while waiting, not yet handed out
  bool watch_output_ = false;
};

// Keys from a file or a pipe, each byte a key. A pipe is read a byte at a
// time, so nothing past the key taken is consumed from a shared input; a
// regular file is read ahead a block at a time and its offset put back
// past the last key taken at the end.
class RedirectedInput final : public ConsoleInput {
 public:
  // Before the start: as keys from a pipe with output to a file.
  RedirectedInput() = default;
  explicit RedirectedInput(const OutputKind& output);

  KeyRead key_there() override;
  bool must_show_before_read() override;
  KeyRead read_key() override;
  // A redirected read waits by itself, and must_show_before_read said
  // what it must show first.
  bool must_show_before_wait() const override { return false; }
  InputEvent wait_for_key() override { return InputEvent::none; }
  void discard_typeahead() override {}

  bool on_terminal() const override { return false; }

 private:
  static ssize_t read_byte_if_there(unsigned char& byte);
  KeyRead read_ahead_key();

  OutputKind output_;
  bool regular_ = false;  // keys from a regular file: a read never waits
  // Keys from a regular file, read ahead at `taken_to_`, the offset just
  // past the last key taken (-1 before the first read).
  std::array<unsigned char, 4096> ahead_{};
  std::size_t ahead_size_ = 0;
  std::size_t ahead_next_ = 0;
  off_t taken_to_ = -1;
  // A wait that a repaint broke off goes on at the next read.
  bool wait_on_ = false;
};

}  // namespace plixen
