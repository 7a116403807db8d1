// The PC keys a terminal sends as escape sequences: what the PC keyboard
// reports for each of them, plain and with Shift, Ctrl or Alt, and the
// sequences that carry them. The key decoder parses a sequence into its
// plain form and a set of modifiers and looks both up here.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/key.h"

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

// What the PC keyboard reports for a key, plain and with each modifier: an
// extended key's scan code, an ordinary character, or no key at all (a
// combination that does not reach the program).
struct KeyCodes {
  BaseKey key;
  Key plain;
  Key shift;
  Key ctrl;
  Key alt;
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
Key pc_key(BaseKey key, unsigned mods);
// The extended key of Alt with the key that sends `byte`, or no key.
Key alt_key(std::uint8_t byte);

}  // namespace plixen
