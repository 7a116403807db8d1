// The key decoder, fed in one of two ways, chosen by the low bit of the
// input's first byte (the rest of it picks the Esc pause, 1 to 128 ms).
//
// Composed (bit clear): the input picks key presses from a table of what
// terminals send, written here from the terminals' own documentation and
// not from the program's key table, with noise between them: ordinary
// characters, and what a terminal sends that is no key (replies, strings,
// mouse reports, a paste, keys the PC has no code for). A sequence's bytes
// may come with pauses shorter than the Esc pause between them. The keys
// that come out must be exactly those pressed, in order, each ready as soon
// as its last byte is in (or, for a lone Esc and the Alt keys that begin
// like a sequence, once the pause has run out), and none other. Each step:
//   op % 8 = 0 to 2  a key press: the next byte picks the row, the one after
//                    it where its bytes are split by a pause
//   3                a control sequence built by the grammar of control
//                    functions (below), that no key sends
//   4                a key with modifiers: key, modifier, form
//   5                noise: the next byte, an ordinary character, or with
//                    27 the byte after it picks something that is no key
//   6                wait: the next byte in ms (times 10 from 128 on)
//   7                the next byte: take one key, take every key ready, or
//                    drop what is pending (as when typed-ahead keys are
//                    discarded)
//
// The sequences of op 3 come from the grammar, not from any list of what
// terminals send, so they reach what the table of presses never holds:
//   CSI     ESC [, parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F,
//           a final byte 0x40-0x7E
//   SS3     ESC O and one printable byte
//   ESC     ESC and one printable byte but [
//   strings ESC ] (OSC), ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS),
//           their content, then ST (ESC \) or, for OSC, BEL
// Each is consumed whole and gives no key, and the presses before and after
// it come out exactly. Some well-formed sequences are keys, or are read
// otherwise by design, and are not sent:
//   - a CSI or SS3 sequence whose plain form (the modifier parameter taken
//     out, the first parameter's value as a number) is a row of the key
//     table: the table's word on what is a key is taken, the claim here
//     being about everything else;
//   - CSI with digits and then '$' (rxvt's Shift+key ends there), CSI 200 ~
//     (a paste starts), CSI [ (the Linux console's F1 to F5) and CSI M (an
//     X10 mouse report: raw bytes follow);
//   - SS3 and a digit: older terminals put the modifier there, and the key
//     is still to come.
// ESC and one byte is Alt with that key: the PC's Alt code for a letter,
// digit, minus or equals, nothing for any other. ESC O, ESC P, ESC X,
// ESC ], ESC ^ and ESC _ also begin a sequence or a string, so the byte
// after them decides: one that could continue it (for ESC P and ESC X a
// parameter or intermediate byte, as a device-control reply begins, for
// the others any printable byte) comes only after the Esc pause; any other
// comes at once, and the Alt key is due with it. A string's content is
// printable bytes, the format effectors BS to CR, and bytes of 128 and up
// (a UTF-8 title), never ESC or BEL; its first byte is printable, for DCS
// and SOS a parameter or intermediate byte, since anything else after the
// introducer is read as the Alt key and the byte typed after it.
//
// Raw (bit set): a program of byte arrivals, waits and key takes. Whatever
// a terminal (or a line's noise) sends, the decoder must not crash, must
// give only keys the PC keyboard reports, must never give more keys than it
// was given bytes, and must hold nothing once the Esc pause has passed with
// no new byte: a lone Esc is answered, a cut-off sequence is dropped, and
// nothing comes out later unless new bytes arrive. Each byte is one step:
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
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/key_decoder.h"
#include "console/key_table.h"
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

// ---- Composed input: key presses from the terminals' tables, and noise ----

// What the PC reports for a key, plain and with Shift, Ctrl or Alt held
// (0: no code, the key is swallowed), in the PC's scan codes.
struct PcKey {
  int plain, shift, ctrl, alt;
};
enum KeyName { f1 = 0, f11 = 10, f12, home, up, pgup, left, right, end, down, pgdn, ins, del };
constexpr PcKey pc_keys[] = {
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 0, 119, 0},    {72, 0, 0, 0},      {73, 0, 132, 0},      {75, 0, 115, 0},
    {77, 0, 116, 0},    {79, 0, 117, 0},    {80, 0, 0, 0},        {81, 0, 118, 0},
    {82, 0, 0, 0},      {83, 0, 0, 0},
};

// The key's code with `mods` held (1 Shift, 2 Alt, 4 Ctrl): the PC reports
// Alt before Ctrl before Shift, the strongest held that has a code.
int pc_code_of(KeyName key, int mods) {
  const PcKey& k = pc_keys[key];
  if (mods == 0) return k.plain;
  if ((mods & 2) != 0 && k.alt != 0) return k.alt;
  if ((mods & 4) != 0 && k.ctrl != 0) return k.ctrl;
  if ((mods & 1) != 0 && k.shift != 0) return k.shift;
  return 0;
}

std::string extended(int scan) {
  return scan == 0 ? std::string() : std::string{'\0', static_cast<char>(scan)};
}
std::string character(char c) { return std::string(1, c); }

// A key press: the bytes a terminal sends, the keys that must come out
// (each as take_key spells it), and whether only the Esc pause tells it
// from the start of a longer sequence.
struct Press {
  std::string bytes;
  std::vector<std::string> keys;
  bool needs_pause = false;
};

// How the terminals send a key: its CSI form with a final letter (the
// modifier as "1;m"), its CSI form ended by '~' (the modifier as "n;m"),
// or its SS3 form (ESC O, the modifier before the final in older ones).
struct KeyForm {
  KeyName key;
  char kind;  // 'L' letter final, '~' tilde, 'O' SS3 only
  const char* text;
};
constexpr KeyForm key_forms[] = {
    {up, 'L', "A"},          {down, 'L', "B"},        {right, 'L', "C"},
    {left, 'L', "D"},        {home, 'L', "H"},        {end, 'L', "F"},
    {ins, '~', "2"},         {del, '~', "3"},         {pgup, '~', "5"},
    {pgdn, '~', "6"},        {home, '~', "1"},        {end, '~', "4"},
    {home, '~', "7"},        {end, '~', "8"},         {KeyName(0), 'L', "P"},
    {KeyName(1), 'L', "Q"},  {KeyName(2), 'L', "R"},  {KeyName(3), 'L', "S"},
    {KeyName(0), '~', "11"}, {KeyName(1), '~', "12"}, {KeyName(2), '~', "13"},
    {KeyName(3), '~', "14"}, {KeyName(4), '~', "15"}, {KeyName(5), '~', "17"},
    {KeyName(6), '~', "18"}, {KeyName(7), '~', "19"}, {KeyName(8), '~', "20"},
    {KeyName(9), '~', "21"}, {f11, '~', "23"},        {f12, '~', "24"},
};

// The PC's Alt codes: the letter rows from 16, 30 and 44, the digits, minus
// and equals from 120.
constexpr const char* alt_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
constexpr int alt_firsts[] = {16, 30, 44};
constexpr const char* alt_digits = "1234567890-=";

// The key of Alt with the key that types `c`, or none.
std::string alt_key_of(char c) {
  const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; alt_rows[r][i] != '\0'; ++i) {
      if (alt_rows[r][i] == lower) return extended(alt_firsts[r] + i);
    }
  }
  for (int i = 0; alt_digits[i] != '\0'; ++i) {
    if (alt_digits[i] == c) return extended(120 + i);
  }
  return {};
}

std::vector<Press> make_presses() {
  std::vector<Press> presses;
  const auto add = [&](std::string bytes, std::string key, bool pause = false) {
    Press press{std::move(bytes), {}, pause};
    if (!key.empty()) press.keys.push_back(std::move(key));  // else swallowed
    presses.push_back(std::move(press));
  };
  // Each form plain; the letter ones also in application cursor mode, and
  // F1 to F4 as SS3, as xterm sends them.
  for (const KeyForm& form : key_forms) {
    const int code = pc_code_of(form.key, 0);
    if (form.kind == 'L') {
      add(std::string("\x1b[") + form.text, extended(code));
      add(std::string("\x1bO") + form.text, extended(code));
    } else {
      add(std::string("\x1b[") + form.text + "~", extended(code));
    }
  }
  // The Linux console's F1 to F5.
  for (int i = 0; i < 5; ++i)
    add(std::string("\x1b[[") + static_cast<char>('A' + i), extended(59 + i));
  // rxvt and the Linux console send Shift+F3 to Shift+F10 as F13 up.
  const char* shifted[] = {"25", "26", "28", "29", "31", "32", "33", "34"};
  for (int i = 0; i < 8; ++i) add(std::string("\x1b[") + shifted[i] + "~", extended(86 + i));
  // rxvt: '$' for Shift, '^' for Ctrl; SS3 d and c for Ctrl+Left and Right.
  add("\x1b[11^", extended(94));
  add("\x1b[5^", extended(132));
  add("\x1b[6^", extended(118));
  add("\x1b[5$", "");
  add("\x1b[23$", extended(135));
  add("\x1bOd", extended(115));
  add("\x1bOc", extended(116));
  add("\x1b[Z", extended(15));     // Shift+Tab
  add("\x1bOM", character('\r'));  // the keypad's Enter in application mode
  add("\r", character('\r'));
  add(std::string(1, '\0'), extended(3));  // Ctrl+2, the null character
  add("\x1b", character('\x1b'), true);    // a lone Esc
  // Alt with a letter, digit, minus or equals: ESC and the key. Alt+O,
  // Alt+Shift+P and Alt+Shift+X begin like a sequence or a string, so only
  // the pause tells them.
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; alt_rows[r][i] != '\0'; ++i) {
      const char lower = alt_rows[r][i];
      const char upper = static_cast<char>(lower - 'a' + 'A');
      add(std::string("\x1b") + lower, extended(alt_firsts[r] + i));
      add(std::string("\x1b") + upper, extended(alt_firsts[r] + i),
          upper == 'O' || upper == 'P' || upper == 'X');
    }
  }
  for (int i = 0; alt_digits[i] != '\0'; ++i) {
    add(std::string("\x1b") + alt_digits[i], extended(120 + i));
  }
  // Esc twice is Esc twice.
  presses.push_back({"\x1b\x1b", {character('\x1b'), character('\x1b')}, true});
  return presses;
}

const std::vector<Press> presses = make_presses();

// A key with modifier parameter m = 1 + (Shift 1, Alt 2, Ctrl 4), in the
// xterm forms, the older SS3 form, or marked as Alt by an ESC in front.
Press modified_press(std::uint8_t which, std::uint8_t mod_byte, std::uint8_t form_byte) {
  const KeyForm& form = key_forms[which % std::size(key_forms)];
  const int mods = 1 + mod_byte % 7;  // 1 to 7
  const std::string m = std::to_string(1 + mods);
  Press press;
  switch (form_byte % 3) {
    case 0:
      press.bytes = form.kind == 'L' ? std::string("\x1b[1;") + m + form.text
                                     : std::string("\x1b[") + form.text + ";" + m + "~";
      break;
    case 1:
      if (form.kind == 'L' && form.key <= KeyName(3)) {
        press.bytes = std::string("\x1bO") + m + form.text;
        break;
      }
      [[fallthrough]];
    default: {
      // ESC before the plain form: Alt held.
      press.bytes = form.kind == 'L' ? std::string("\x1b\x1b[") + form.text
                                     : std::string("\x1b\x1b[") + form.text + "~";
      const std::string key = extended(pc_code_of(form.key, 2));
      if (!key.empty()) press.keys.push_back(key);
      return press;
    }
  }
  const std::string key = extended(pc_code_of(form.key, mods));
  if (!key.empty()) press.keys.push_back(key);
  return press;
}

// What a terminal sends that is no key: it must all be swallowed.
const char* const not_keys[] = {
    "\x1b]0;a title\x07",        // a window title, ended by BEL
    "\x1b]52;c;cGxpeGVu\x1b\\",  // a clipboard string, ended by ST
    "\x1bP1$r0m\x1b\\",          // a device-control reply
    "\x1b_an APC string\x1b\\",
    "\x1b[<0;12;5M",                   // an SGR mouse report
    "\x1b[M !!",                       // an X10 mouse report
    "\x1b[MQ\x1b\r",                   // one whose raw bytes look like keys
    "\x1b[200~pasted\rtext\x1b[201~",  // a bracketed paste
    "\x1b[200~\x1b[5~\x1b\x1b[201~",   // one holding what would be keys
    "\x1b[1;5A",                       // Ctrl+Up: no PC code
    "\x1b[1;2H",                       // Shift+Home
    "\x1b[5;3~",                       // Alt+PgUp
    "\x1b[99~",                        // no key at all
    "\x1b[?1;2c",                      // a device-attributes reply
    "\x1b ",                           // Alt+Space
    "\x1b!",
};

// A sequence built by the grammar: its bytes, the Alt key it is (ESC and
// one byte), and for ESC and an introducer (O, P, X, ], ^ or _) that
// introducer, whose meaning the next byte decides.
struct GrammarSequence {
  std::string bytes;
  std::string key;
  char intro = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_digit);
}

// Parameter, intermediate and final bytes, leaning towards those keys are
// made of (digits, ';', '$', the finals of keys) so that the sequences come
// near keys, where a decoder errs.
char parameter_byte(std::uint8_t v) {
  if (v < 150) return static_cast<char>('0' + v % 10);
  if (v < 210) return ';';
  return static_cast<char>(0x30 + v % 16);
}
char intermediate_byte(std::uint8_t v) { return v < 64 ? '$' : static_cast<char>(0x20 + v % 16); }
char final_byte(std::uint8_t v) {
  constexpr std::string_view key_finals = "~^@ABCDFHPQRSZ[M";
  if (v < 128) return key_finals[v % key_finals.size()];
  return static_cast<char>(0x40 + v % 63);
}
char printable_byte(std::uint8_t v) { return static_cast<char>(0x20 + v % 95); }

// Whether the key table makes a key of CSI `params` `final` with no
// intermediate: parameters none, "n" or "n;m" in digits, and a plain form
// (ESC [ and the final, or for '~', '^' and '@' ESC [ n ~) that is a row.
bool csi_is_key(std::string_view params, char final) {
  const std::size_t semicolon = params.find(';');
  const std::string_view first = params.substr(0, semicolon);
  if (!params.empty() && !all_digits(first)) return false;
  if (semicolon != std::string_view::npos && !all_digits(params.substr(semicolon + 1))) {
    return false;
  }
  std::string plain = "\x1b[";
  if (final == '~' || final == '^' || final == '@') {
    if (first.empty()) return false;
    long long value = 0;  // at most 10 digits
    for (const char c : first) value = value * 10 + (c - '0');
    plain += std::to_string(value) + '~';
  } else {
    plain += final;
  }
  return plixen::find_key_sequence(plain) != nullptr;
}

// A control sequence by the grammar, or nothing when the one drawn is a key
// or read otherwise by design (see the top of the file).
template <typename Next>
std::optional<GrammarSequence> grammar_sequence(Next next) {
  const std::uint8_t kind = next();
  GrammarSequence seq;
  seq.bytes = "\x1b";
  switch (kind % 8) {
    case 0:
    case 1:
    case 2: {
      std::string params;
      for (int n = next() % 11; n > 0; --n) params += parameter_byte(next());
      std::string intermediates;
      for (int n = next() % 3; n > 0; --n) intermediates += intermediate_byte(next());
      const char final = final_byte(next());
      if (intermediates.empty()) {
        if (params.empty() && (final == '[' || final == 'M')) return std::nullopt;
        if (params == "200" && final == '~') return std::nullopt;
        if (csi_is_key(params, final)) return std::nullopt;
      } else if (intermediates[0] == '$' && all_digits(params)) {
        return std::nullopt;
      }
      seq.bytes += '[' + params + intermediates + final;
      return seq;
    }
    case 3: {
      const char byte = printable_byte(next());
      seq.bytes += std::string{'O', byte};
      if (is_digit(byte) || plixen::find_key_sequence(seq.bytes) != nullptr) return std::nullopt;
      return seq;
    }
    case 4: {
      const char byte = printable_byte(next());
      if (byte == '[') return std::nullopt;
      seq.bytes += byte;
      seq.key = alt_key_of(byte);
      if (std::string_view("OPX]^_").find(byte) != std::string_view::npos) seq.intro = byte;
      return seq;
    }
    default: {
      const char intro = "]P_^X"[kind / 8 % 5];
      seq.bytes += intro;
      const std::uint8_t first = next();
      seq.bytes += intro == 'P' || intro == 'X' ? static_cast<char>(0x20 + first % 32)
                                                : printable_byte(first);
      for (int n = next() % 12; n > 0; --n) {
        const std::uint8_t v = next();
        if (v < 6) {
          seq.bytes += static_cast<char>(0x08 + v);  // BS, HT, LF, VT, FF, CR
        } else if (v >= 0x80) {
          seq.bytes += static_cast<char>(v);
        } else {
          seq.bytes += printable_byte(v);
        }
      }
      seq.bytes += intro == ']' && (kind & 0x80) != 0 ? "\x07" : "\x1b\\";
      return seq;
    }
  }
}

class Composed {
 public:
  explicit Composed(Millis esc_delay) : esc_delay_(esc_delay), decoder_(esc_delay) {}

  // The bytes of one press, the pauses inside it chosen by `split`.
  void press(const std::string& bytes, const std::vector<std::string>& keys, bool needs_pause,
             std::uint8_t split) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0 && (split >> (i % 8) & 1) != 0) now_ += split % esc_delay_;
      feed(static_cast<std::uint8_t>(bytes[i]));
    }
    const Millis ready = needs_pause ? now_ + esc_delay_ : now_;
    for (const std::string& key : keys) expected_.push_back({key, ready});
    if (needs_pause) now_ += esc_delay_;
  }

  // ESC and an introducer: Alt with that key (if the PC has one), or the
  // start of a sequence or string. Which, the next byte decides.
  void open_intro(char intro, const std::string& key, std::uint8_t split) {
    press(std::string{'\x1b', intro}, {}, false, split);
    intro_ = intro;
    intro_fed_ = now_;
    intro_key_.reset();
    if (!key.empty()) {
      intro_key_ = expected_.size();
      expected_.push_back({key, never});
    }
  }

  void wait(Millis ms) { now_ += ms; }

  void take_one() {
    settle_intro();
    const std::string key = take_key(decoder_, now_);
    const bool due = next_ < expected_.size() && expected_[next_].ready <= now_;
    if (key.empty()) {
      if (due) {
        fail("at %lld: no key, expected %s (ready at %lld)", static_cast<long long>(now_),
             hex(expected_[next_].key).c_str(), static_cast<long long>(expected_[next_].ready));
      }
      return;
    }
    if (next_ >= expected_.size()) {
      fail("at %lld: key %s, none was pressed", static_cast<long long>(now_), hex(key).c_str());
    }
    if (key != expected_[next_].key) {
      fail("at %lld: key %d is %s, expected %s", static_cast<long long>(now_),
           static_cast<int>(next_), hex(key).c_str(), hex(expected_[next_].key).c_str());
    }
    if (!due) {
      fail("at %lld: key %s before its pause ran out (at %lld)", static_cast<long long>(now_),
           hex(key).c_str(), static_cast<long long>(expected_[next_].ready));
    }
    ++next_;
  }

  void take_all() {
    settle_intro();
    const std::size_t ready = static_cast<std::size_t>(
        std::count_if(expected_.begin() + static_cast<std::ptrdiff_t>(next_), expected_.end(),
                      [&](const Expected& e) { return e.ready <= now_; }));
    for (std::size_t i = 0; i < ready; ++i) take_one();
    const std::string extra = take_key(decoder_, now_);
    if (!extra.empty()) {
      fail("at %lld: key %s, none more was due", static_cast<long long>(now_), hex(extra).c_str());
    }
  }

  // Everything fed and not yet taken is dropped.
  void reset() {
    decoder_.reset();
    next_ = expected_.size();
    intro_ = 0;
    if (decoder_.deadline()) fail("still waiting after a reset");
  }

  void finish() {
    now_ += esc_delay_;
    settle_intro();
    take_all();
    if (next_ != expected_.size()) {
      fail("at the end: %zu of %zu keys came", next_, expected_.size());
    }
    if (decoder_.deadline()) fail("at the end: still waiting");
  }

 private:
  struct Expected {
    std::string key;
    Millis ready;
  };

  static constexpr Millis never = std::numeric_limits<Millis>::max();

  // Whether `byte` after ESC and `intro` goes on with a sequence or string:
  // any printable byte does after ESC O (SS3), ESC ], ESC ^ and ESC _; after
  // ESC P and ESC X only a parameter or intermediate byte, as a terminal's
  // device-control reply begins, and not a letter typed after Alt+Shift+P.
  static bool continues(char intro, std::uint8_t byte) {
    if (intro == 'P' || intro == 'X') return byte >= 0x20 && byte <= 0x3f;
    return byte >= 0x20 && byte <= 0x7e;
  }

  // An introducer's Alt key is due when the byte after it came, or when the
  // pause ran out before one did.
  void resolve_intro(Millis at) {
    if (intro_key_) expected_[*intro_key_].ready = at;
    intro_ = 0;
  }
  void settle_intro() {
    if (intro_ != 0 && now_ >= intro_fed_ + esc_delay_) resolve_intro(intro_fed_ + esc_delay_);
  }

  void feed(std::uint8_t byte) {
    if (intro_ != 0) {
      // A byte that would go on with the sequence is typed only after the
      // pause, as a person does.
      if (continues(intro_, byte)) now_ = std::max(now_, intro_fed_ + esc_delay_);
      resolve_intro(std::min(now_, intro_fed_ + esc_delay_));
    }
    decoder_.feed(byte, now_);
  }

  Millis esc_delay_;
  KeyDecoder decoder_;
  Millis now_ = 1000;
  std::vector<Expected> expected_;
  std::size_t next_ = 0;
  char intro_ = 0;  // the introducer fed last, while the next byte is to decide
  Millis intro_fed_ = 0;
  std::optional<std::size_t> intro_key_;  // its Alt key in expected_
};

void run_composed(const std::uint8_t* data, std::size_t size, Millis esc_delay) {
  Composed run(esc_delay);
  std::size_t i = 1;
  const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const std::uint8_t op = next();
    switch (op % 8) {
      case 3: {
        const std::optional<GrammarSequence> seq = grammar_sequence(next);
        const std::uint8_t split = next();
        if (!seq) break;
        if (seq->intro != 0) {
          run.open_intro(seq->intro, seq->key, split);
        } else if (seq->key.empty()) {
          run.press(seq->bytes, {}, false, split);
        } else {
          run.press(seq->bytes, {seq->key}, false, split);
        }
        break;
      }
      case 4: {
        const std::uint8_t which = next();
        const std::uint8_t mods = next();
        const Press press = modified_press(which, mods, next());
        run.press(press.bytes, press.keys, press.needs_pause, next());
        break;
      }
      case 5: {
        const std::uint8_t byte = next();
        if (byte == 0x1b) {
          const std::uint8_t which = next();
          run.press(not_keys[which % std::size(not_keys)], {}, false, next());
        } else if (byte == 0) {
          run.press(std::string(1, '\0'), {extended(3)}, false, 0);
        } else {
          run.press(character(static_cast<char>(byte)), {character(static_cast<char>(byte))}, false,
                    0);
        }
        break;
      }
      case 6: {
        const std::uint8_t t = next();
        run.wait(t < 128 ? t : static_cast<Millis>(t) * 10);
        break;
      }
      case 7: {
        const std::uint8_t what = next() % 8;
        if (what == 0) {
          run.reset();
        } else if (what < 4) {
          run.take_one();
        } else {
          run.take_all();
        }
        break;
      }
      default: {
        const Press& press = presses[next() % presses.size()];
        run.press(press.bytes, press.keys, press.needs_pause, next());
        break;
      }
    }
  }
  run.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    run_composed(data, size, 1 + static_cast<Millis>(data[0] >> 1));
    return 0;
  }
  Run run(1 + static_cast<Millis>(data[0] >> 1));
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
