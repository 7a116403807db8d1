// Waits for a key the prompts accept and hands back its code.
#pragma once

#include <cstdint>

#include "console/key.h"

namespace plixen {

inline constexpr std::int16_t key_esc = 27;
inline constexpr std::int16_t key_enter = 13;
inline constexpr std::int16_t key_q = 1;
inline constexpr std::int16_t key_pgup = 73;

// What get_key reads keys from; the text console in the program.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual Key poll_key() = 0;
  virtual void wait_for_key() = 0;
};

void get_key(std::int16_t& key_code, KeySource& keys);

}  // namespace plixen
