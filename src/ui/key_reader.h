// Waits for a key the prompts accept and hands it back.
#pragma once

#include "console/key.h"

namespace plixen {

// The keys the prompts tell apart, as get_key hands them back. Q and q are
// the one key, key_q; any extended key comes back as itself, so PgUp is
// key_pgup and Alt+Q (an extended key) is never key_q.
inline constexpr Key key_esc = Key::character(27);
inline constexpr Key key_enter = Key::character('\r');
inline constexpr Key key_q = Key::character('Q');
inline constexpr Key key_pgup = Key::extended(73);

// What get_key reads keys from; the text console in the program.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual Key poll_key() = 0;
  virtual void wait_for_key() = 0;
};

// Takes keys until one the prompts accept (Esc, Enter, Q or q, or an
// extended key) and returns it; every other key is dropped.
[[nodiscard]] Key get_key(KeySource& keys);

}  // namespace plixen
