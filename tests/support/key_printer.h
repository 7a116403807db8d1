// How gtest shows a Key in a failure message: 'q', 0x0d, ext 73, none.
#pragma once

#include <cstdio>
#include <ostream>

#include "console/key.h"

namespace plixen {

inline void PrintTo(const Key& key, std::ostream* os) {
  if (!key) {
    *os << "none";
  } else if (key.is_extended()) {
    *os << "ext " << static_cast<int>(key.code());
  } else if (key.code() > 0x20 && key.code() < 0x7f) {
    *os << '\'' << static_cast<char>(key.code()) << '\'';
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", key.code());
    *os << hex;
  }
}

}  // namespace plixen
