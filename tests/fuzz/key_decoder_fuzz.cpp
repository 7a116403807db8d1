// The key decoder, fed a program of byte arrivals, waits and key takes.
// Whatever a terminal (or a line's noise) sends, the decoder must not crash,
// must give only keys the PC keyboard reports, must never give more keys
// than it was given bytes, and must hold nothing once the Esc pause has
// passed with no new byte: a lone Esc is answered, a cut-off sequence is
// dropped, and nothing comes out later unless new bytes arrive.
//
// The input: its first byte picks the Esc pause (1 to 256 ms), then each byte
// is one step:
//   F8 t   wait: 0 to 199 ms, or from 200 on (t - 199) * 100 ms
//   F9     take every key ready now
//   FA     take one key
//   FB     reset (drop what is pending, as when typed-ahead keys are discarded)
//   FC b   feed b, whatever it is
//   other  feed that byte now
#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/key_decoder.h"
#include "fuzz_check.h"

namespace {

using plixen::Key;
using plixen::KeyDecoder;
using plixen::Millis;
using plixen::fuzz::fail;
using plixen::fuzz::hex;

// The scan codes the PC keyboard reports for the extended keys that reach
// the listing's prompts, in the PC's own numbering. An extended key with
// any other scan code must never come out.
struct ScanRange {
  int first;
  int last;
};
constexpr ScanRange extended_keys[] = {
    {59, 68},    // F1 to F10
    {84, 93},    // Shift+F1 to Shift+F10
    {94, 103},   // Ctrl+F1 to Ctrl+F10
    {104, 113},  // Alt+F1 to Alt+F10
    {133, 140},  // F11, F12, Shift+F11, Shift+F12, Ctrl+F11, Ctrl+F12, Alt+F11, Alt+F12
    {16, 25},    // Alt+Q, W, E, R, T, Y, U, I, O, P
    {30, 38},    // Alt+A, S, D, F, G, H, J, K, L
    {44, 50},    // Alt+Z, X, C, V, B, N, M
    {120, 131},  // Alt+1 to Alt+9, Alt+0, Alt+minus, Alt+equals
    {71, 73},    // Home, Up, PgUp
    {75, 75},    // Left
    {77, 77},    // Right
    {79, 83},    // End, Down, PgDn, Ins, Del
    {114, 119},  // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    {132, 132},  // Ctrl+PgUp
    {15, 15},    // Shift+Tab
    {3, 3},      // Ctrl+2, the null character
};

std::bitset<256> make_allowed() {
  std::bitset<256> allowed;
  for (const ScanRange& range : extended_keys) {
    for (int code = range.first; code <= range.last; ++code) {
      if (allowed[code]) fail("scan code %d listed twice", code);
      allowed.set(code);
    }
  }
  if (allowed.count() != 105) fail("%zu scan codes listed, not 105", allowed.count());
  return allowed;
}

const std::bitset<256> allowed_scan_codes = make_allowed();

// One key as the decoder hands it on: empty for none, one byte for an
// ordinary key, or code 0 and the scan code of an extended key.
// The key is spelled out here, away from the decoder's own type, so the
// check below judges what a key is by the PC's rules alone.
std::string take_key(KeyDecoder& decoder, Millis now) {
  const Key key = decoder.next(now);
  if (!key) return {};
  const char code = static_cast<char>(key.code());
  return key.is_extended() ? std::string{'\0', code} : std::string(1, code);
}

void check_key(const std::string& key, std::size_t step) {
  if (key.size() == 1 && key[0] != '\0') return;
  if (key.size() == 2 && key[0] == '\0' && allowed_scan_codes[static_cast<unsigned char>(key[1])]) {
    return;
  }
  fail("step %zu: no PC key: %s", step, hex(key).c_str());
}

Millis wait_for(std::uint8_t t) { return t < 200 ? t : static_cast<Millis>(t - 199) * 100; }

class Run {
 public:
  explicit Run(Millis esc_delay) : esc_delay_(esc_delay), decoder_(esc_delay) {}

  void feed(std::uint8_t byte) {
    decoder_.feed(byte, now_);
    last_feed_ = now_;
    ++bytes_fed_;
    settled_ = false;
  }

  void wait(Millis ms) { now_ += ms; }

  // True when a key came.
  bool take_one() {
    const std::string key = take_key(decoder_, now_);
    if (key.empty()) return false;
    check_key(key, step_);
    if (settled_) {
      fail("step %zu: key %s came after the decoder had settled, with no new byte", step_,
           hex(key).c_str());
    }
    if (++keys_taken_ > bytes_fed_) {
      fail("step %zu: %zu keys from %zu bytes", step_, keys_taken_, bytes_fed_);
    }
    return true;
  }

  void take_all() {
    while (take_one()) {
    }
    // Once the pause has run out after the last byte, every key is out and
    // nothing is held.
    if (last_feed_ && now_ >= *last_feed_ + esc_delay_) {
      if (const std::optional<Millis> due = decoder_.deadline()) {
        fail("step %zu: still waiting (until %lld) at %lld, %lld ms after the last byte", step_,
             static_cast<long long>(*due), static_cast<long long>(now_),
             static_cast<long long>(now_ - *last_feed_));
      }
      settled_ = true;
    }
  }

  void reset() {
    decoder_.reset();
    if (decoder_.deadline()) fail("step %zu: still waiting after a reset", step_);
    if (take_one()) fail("step %zu: a key right after a reset", step_);
    settled_ = true;
  }

  // Bytes are held no longer than the pause after the last of them.
  void check_deadline() const {
    const std::optional<Millis> due = decoder_.deadline();
    if (!due) return;
    if (!last_feed_) fail("step %zu: waiting without a byte fed", step_);
    if (*due > *last_feed_ + esc_delay_) {
      fail("step %zu: waits until %lld, past the pause after the last byte (%lld)", step_,
           static_cast<long long>(*due), static_cast<long long>(*last_feed_ + esc_delay_));
    }
  }

  // The end of the input: let the pause run out, take everything, and then
  // nothing more may come, however long one waits.
  void finish() {
    if (last_feed_) now_ = std::max(now_, *last_feed_ + esc_delay_);
    take_all();
    if (decoder_.deadline()) fail("at the end: still waiting");
    wait(24 * 60 * 60 * 1000);
    if (take_one()) fail("at the end: a key a day later");
  }

  void next_step() { ++step_; }

 private:
  Millis esc_delay_;
  KeyDecoder decoder_;
  Millis now_ = 1000;
  std::optional<Millis> last_feed_;
  std::size_t bytes_fed_ = 0;
  std::size_t keys_taken_ = 0;
  bool settled_ = true;  // nothing held and nothing due without new bytes
  std::size_t step_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Run run(1 + static_cast<Millis>(data[0]));
  for (std::size_t i = 1; i < size; ++i) {
    run.next_step();
    const std::uint8_t op = data[i];
    switch (op) {
      case 0xF8:
        if (i + 1 < size) run.wait(wait_for(data[++i]));
        break;
      case 0xF9: run.take_all(); break;
      case 0xFA: run.take_one(); break;
      case 0xFB: run.reset(); break;
      case 0xFC:
        if (i + 1 < size) run.feed(data[++i]);
        break;
      default: run.feed(op); break;
    }
    run.check_deadline();
  }
  run.finish();
  return 0;
}
