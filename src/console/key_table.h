// The PC keys a terminal sends as escape sequences: what the PC keyboard
// reports for each of them, plain and with Shift, Ctrl or Alt, and the
// sequences that carry them. The key decoder parses a sequence into its
// plain form and a set of modifiers and looks both up here.
#pragma once

#include <cstdint>
#include <string_view>

namespace plixen {

// clang-format off
enum class BaseKey : std::uint8_t {
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  home, up, pgup, left, right, end, down, pgdn, ins, del,
  tab,
  keypad_enter,
};
// clang-format on

// Modifier bits, numbered as in the terminals' modifier parameter
// (parameter = 1 + the bits held).
inline constexpr unsigned mod_shift = 1;
inline constexpr unsigned mod_alt = 2;
inline constexpr unsigned mod_ctrl = 4;
inline constexpr unsigned mod_all = mod_shift | mod_alt | mod_ctrl;

// What the PC keyboard reports for a key: the scan code of an extended key
// (1 to 255), an ordinary character (made with ordinary_char), or nothing
// that reaches the program (no_pc_code).
using PcCode = std::uint16_t;
inline constexpr PcCode no_pc_code = 0;
inline constexpr PcCode ordinary_flag = 0x100;
constexpr PcCode ordinary_char(std::uint8_t code) { return ordinary_flag | code; }
constexpr bool is_ordinary(PcCode code) { return (code & ordinary_flag) != 0; }
constexpr std::uint8_t code_byte(PcCode code) { return static_cast<std::uint8_t>(code & 0xFF); }

struct KeyCodes {
  BaseKey key;
  PcCode plain;
  PcCode shift;
  PcCode ctrl;
  PcCode alt;
};

// A sequence in its plain form: the xterm modifier parameter taken out, and
// for the keys ended by '~' the rxvt modifier finals '$', '^' and '@' turned
// back into '~'. `mods` are modifiers the sequence itself implies.
struct KeySequence {
  std::string_view text;
  BaseKey key;
  unsigned mods;
};

const KeyCodes& key_codes(BaseKey key);
// The row for a plain-form sequence, or nullptr for one no key sends.
const KeySequence* find_key_sequence(std::string_view text);
// What the PC reports for `key` with `mods` held. The PC keyboard gives
// Alt precedence over Ctrl and Ctrl over Shift, so the strongest modifier
// held that has a code for the key wins; one with none swallows the key.
PcCode pc_code(BaseKey key, unsigned mods);
// The extended key of Alt with the key that sends `byte`, or no_pc_code.
PcCode alt_key_code(std::uint8_t byte);

}  // namespace plixen
