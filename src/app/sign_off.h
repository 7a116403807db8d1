// The two-line banner that ends a listing.
#pragma once

#include <string_view>

#include "ui/colour_scheme.h"

namespace plixen {

enum class SignOff {
  a,  // Esc at a page prompt
  b,  // the end of a printed list
  c,  // Esc at the end prompt
};

// The banners' own fixed texts. The versions they name belong to the
// banners, not to the release (--version, app/version.h): a new release
// leaves them as they are, and A and B name another version than C.
inline constexpr std::string_view banner_552 = "PLIXEN v5.52a";
inline constexpr std::string_view banner_560 = "PLIXEN v5.60a";
inline constexpr std::string_view credit_line = "Conference lister for the board's operator";
inline constexpr std::string_view second_credit_line = "Thank you for keeping the board running";

[[noreturn]] void sign_off(SignOff variant);

}  // namespace plixen
