// The seven colour slots, chosen once at start-up.
#pragma once

namespace plixen {

struct ColourScheme {
  int colour_name;
  int colour_prompt;
  int colour_type;
  int colour_alert;
  int colour_file;
  int colour_handle;
  int colour_blink;  // added to another slot's colour to make it blink
};

inline constexpr ColourScheme colour_mode_scheme{7, 10, 14, 12, 13, 11, 16};
inline constexpr ColourScheme mono_mode_scheme{7, 7, 7, 7, 7, 7, 0};

}  // namespace plixen
