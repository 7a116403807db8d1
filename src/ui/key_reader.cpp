#include "ui/key_reader.h"

namespace plixen {

Key get_key(KeySource& keys) {
  for (;;) {
    const Key key = keys.poll_key();
    if (!key) {
      // Nothing typed: sleep until something may be, rather than poll
      // again at once and burn a core for as long as the prompt stands.
      keys.wait_for_key();
      continue;
    }
    if (key == key_esc || key == key_enter || key.is_extended()) {
      return key;
    }
    if (key == key_q || key == Key::character('q')) {
      return key_q;
    }
    // Any other key is dropped; the prompt goes on waiting.
  }
}

}  // namespace plixen
