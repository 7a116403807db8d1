#include "app/report_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key.h"

namespace plixen {
namespace {

// A console with a clock of its own: the pause moves the clock on, keys
// arrive at the times the case gives, and a wait for a key moves the clock
// to the next one.
struct TimedKey {
  int at_ms;
  char key;
};

class ClockedConsole {
 public:
  explicit ClockedConsole(std::vector<TimedKey> keys) : keys_(std::move(keys)) {}

  void new_line() { shown += '\n'; }
  void write_text(std::string_view text) { shown += text; }
  void pause(int milliseconds) { now_ += milliseconds; }
  void discard_typeahead() {
    std::erase_if(keys_, [&](TimedKey k) { return k.at_ms <= now_; });
  }
  Key poll_key() {
    if (keys_.empty() || keys_.front().at_ms > now_) {
      return Key();
    }
    const char key = keys_.front().key;
    keys_.erase(keys_.begin());
    taken += key;
    return Key::character(static_cast<std::uint8_t>(key));
  }
  void wait_for_key() {
    if (keys_.empty()) {
      // A wait after the keys ran out would never end. Hand on a key that
      // no case sends, so that it does and the case fails.
      keys_.push_back({now_, '?'});
    }
    now_ = std::max(now_, keys_.front().at_ms);
  }
  // The keys have run out, as redirected input at its end.
  bool ended() const { return keys_.empty(); }

  std::string shown;
  std::string taken;  // the keys the wait took, in order

 private:
  std::vector<TimedKey> keys_;
  int now_ = 0;
};

TEST(ReportKeyTest, KeysBeforeThePauseEndsAreDroppedAndTheNextOneIsTaken) {
  const struct {
    const char* name;
    std::optional<int> pause_ms;  // none: the program's own, 250 ms
    std::vector<TimedKey> keys;
    std::string taken;
  } cases[] = {
      {"the program's pause: a key at 50 ms is dropped, one at 1 s taken",
       std::nullopt,
       {{50, 'a'}, {1000, 'b'}},
       "b"},
      {"the program's pause: a key at 249 ms is dropped, one at 260 ms taken",
       std::nullopt,
       {{0, 'a'}, {249, 'b'}, {260, 'c'}},
       "c"},
      {"shortened to 20 ms: a key at 50 ms is taken", 20, {{50, 'a'}, {1000, 'b'}}, "a"},
      {"shortened to 20 ms: a key at 10 ms is still dropped", 20, {{10, 'a'}, {50, 'b'}}, "b"},
      {"no pause: only a key typed before the report is dropped", 0, {{0, 'a'}, {1, 'b'}}, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClockedConsole console(c.keys);
    if (c.pause_ms) {
      wait_for_report_key(console, *c.pause_ms);
    } else {
      wait_for_report_key(console);
    }
    EXPECT_EQ(console.taken, c.taken);
    EXPECT_EQ(console.shown, "\nHit any key to return to system\n");
  }
}

// Nobody is left to answer: the wait ends without a key, and without the
// line end that follows one.
TEST(ReportKeyTest, KeysThatRunOutEndTheWait) {
  ClockedConsole console({{50, 'a'}});
  wait_for_report_key(console);
  EXPECT_EQ(console.taken, "");
  EXPECT_EQ(console.shown, "\nHit any key to return to system");
}

}  // namespace
}  // namespace plixen
