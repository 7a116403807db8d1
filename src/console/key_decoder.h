// Turns the bytes a Linux terminal sends into PC key texts: one character for
// an ordinary key, or code 0 and the scan code for an extended key. Pure:
// the caller passes the time, so a lone Esc can be tested without sleeping.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace plixen {

using Millis = std::int64_t;

inline constexpr Millis default_esc_delay = 50;

class KeyDecoder {
 public:
  explicit KeyDecoder(Millis esc_delay = default_esc_delay);

  void feed(std::uint8_t byte, Millis now);
  // The next key text, or "" when none is complete at `now`.
  std::string next(Millis now);
  // When pending bytes will resolve by the timeout, if any are pending.
  std::optional<Millis> deadline() const;
  // Drops every byte and key not yet taken.
  void reset();

 private:
  // (private members are the implementation's own)
  Millis esc_delay_;
  std::deque<std::string> ready_;
};

}  // namespace plixen
