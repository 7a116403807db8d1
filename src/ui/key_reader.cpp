#include "ui/key_reader.h"

namespace plixen {

void get_key(std::int16_t& key_code, KeySource& keys) {
  std::int16_t code = 0;
  for (;;) {
    const Key key = keys.poll_key();
    if (!key) {
      // Nothing typed: sleep until something may be, rather than poll
      // again at once and burn a core for as long as the prompt stands.
      keys.wait_for_key();
      continue;
    }
    if (key == Key::character(27)) {
      code = key_esc;
      break;
    }
    if (key.is_extended()) {
      code = key.code();  // the scan code that names it
      break;
    }
    if (key == Key::character('\r')) {
      code = key_enter;
      break;
    }
    if (key == Key::character('Q') || key == Key::character('q')) {
      code = key_q;
      break;
    }
    // Any other key is dropped; the prompt goes on waiting.
  }
  // Written once, only now: the caller's field keeps its old value until
  // a key has been accepted.
  key_code = code;
}

}  // namespace plixen
