// The fatal report's wait for its key, where a person can answer it.
#pragma once

namespace plixen {

// How long the report waits before it takes a key, so that a key still held
// from the listing does not dismiss it unread.
inline constexpr int report_key_pause_ms = 250;

// Asks for a key, lets `pause_ms` pass, drops every key typed until then,
// and waits for one more, unless the console ends first (the keys run out,
// the screen goes away): then nobody is left to answer. `Console` is the
// text console in the program; it needs new_line, write_text, pause,
// discard_typeahead, poll_key, wait_for_key and ended. A template, so that
// a test can put a console of its own with a clock of its own in its place
// and shorten the pause.
template <typename Console>
void wait_for_report_key(Console& console, int pause_ms = report_key_pause_ms) {
  console.new_line();
  console.write_text("Hit any key to return to system");
  console.pause(pause_ms);
  console.discard_typeahead();
  while (!console.poll_key()) {
    if (console.ended()) {
      return;
    }
    console.wait_for_key();
  }
  console.new_line();
}

}  // namespace plixen
