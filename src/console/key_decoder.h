// Turns the bytes a Linux terminal sends into PC keys: ordinary characters
// and extended keys with their scan codes. What a terminal sends that is no
// key (its reports and strings, mouse reports, a bracketed paste) is
// swallowed whole. Pure: the caller passes the time, so a lone Esc can be
// tested without sleeping. Each byte costs a few steps of a state machine,
// and nothing but the keys not yet taken is kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace plixen {

using Millis = std::int64_t;

inline constexpr Millis default_esc_delay = 50;

class KeyDecoder {
 public:
  explicit KeyDecoder(Millis esc_delay = default_esc_delay);

  void feed(std::uint8_t byte, Millis now);
  // The next key, or no key when none is complete at `now`. While no
  // deadline is set, `now` is not looked at.
  Key next(Millis now);
  // When pending bytes will resolve by the timeout, if any are pending.
  // Nothing is held past it: a sequence, string or paste still open when
  // the pause runs out with no byte after it is dropped.
  std::optional<Millis> deadline() const;
  // Drops every byte and key not yet taken.
  void reset();

 private:
  enum class State : std::uint8_t {
    ground,        // between keys
    esc,           // ESC: a lone Esc, Alt with a key, or a sequence's start
    esc_esc,       // ESC ESC: Esc twice, or Alt with a key that sends a sequence
    csi,           // ESC [ and parameter or intermediate bytes
    csi_bracket,   // ESC [ [: the Linux console's F1 to F5, one byte to come
    ss3,           // ESC O and optional digits
    x10_mouse,     // ESC [ M: the three raw bytes of a mouse report to come
    string_start,  // ESC and P, X, ], ^ or _: a terminal's string, or Alt with that key
    string,        // inside such a string, up to BEL or ST (ESC \)
    string_esc,    // ESC inside a string: ST when a backslash follows
    paste,         // between ESC [ 200 ~ and ESC [ 201 ~
  };
  // Longer than any key's parameters ("34;8"); longer ones are no key.
  static constexpr std::size_t max_params = 8;

  void expire(Millis now);
  void on_timeout();
  void take(std::uint8_t byte);
  void start(std::uint8_t byte);
  void after_esc(std::uint8_t byte);
  void after_esc_esc(std::uint8_t byte);
  void in_csi(std::uint8_t byte);
  void in_csi_bracket(std::uint8_t byte);
  void in_ss3(std::uint8_t byte);
  void at_string_start(std::uint8_t byte);
  void in_string(std::uint8_t byte);
  void in_string_esc(std::uint8_t byte);
  void in_paste(std::uint8_t byte);
  void finish_csi(std::uint8_t final_byte);
  void finish_ss3(std::uint8_t final_byte);
  void emit_key(std::string_view plain_form, unsigned mods);
  void emit(Key key);
  void begin_sequence(State state);

  Millis esc_delay_;
  State state_ = State::ground;
  Millis last_byte_ = 0;
  std::array<char, max_params> params_{};
  std::size_t params_len_ = 0;
  bool params_all_digits_ = true;
  bool has_intermediate_ = false;
  bool malformed_ = false;           // bytes out of order or too many of them
  bool alt_prefix_ = false;          // the sequence came after an extra ESC: Alt is held
  std::uint8_t string_intro_ = 0;    // the byte after ESC that opened a string
  std::uint8_t raw_left_ = 0;        // mouse report bytes still to come
  std::uint8_t paste_end_seen_ = 0;  // bytes of the paste's end mark matched so far
  std::deque<Key> ready_;            // decoded and not yet taken
};

}  // namespace plixen
