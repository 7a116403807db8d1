// A key as the keyboard poll hands it on: an ordinary character, an
// extended key (the PC's code 0 and a scan code), or no key at all.
#pragma once

#include <cstdint>

namespace plixen {

class Key {
 public:
  constexpr Key() = default;  // no key

  static constexpr Key character(std::uint8_t code) { return Key(character_flag | code); }
  static constexpr Key extended(std::uint8_t scan_code) { return Key(extended_flag | scan_code); }

  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr bool is_extended() const { return (value_ & extended_flag) != 0; }
  // The character's code, or the extended key's scan code.
  constexpr std::uint8_t code() const { return static_cast<std::uint8_t>(value_ & 0xFF); }

  friend constexpr bool operator==(Key, Key) = default;

 private:
  static constexpr std::uint16_t character_flag = 0x100;
  static constexpr std::uint16_t extended_flag = 0x200;

  constexpr explicit Key(unsigned value) : value_(static_cast<std::uint16_t>(value)) {}

  std::uint16_t value_ = 0;
};

}  // namespace plixen
