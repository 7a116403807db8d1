#include "console/key_decoder.h"

#include <string>

#include "console/key_table.h"

namespace plixen {

namespace {

constexpr std::uint8_t esc = 0x1b;
constexpr std::uint8_t bel = 0x07;
constexpr std::string_view paste_end = "\x1b[201~";

bool is_param_byte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3f; }
bool is_intermediate_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2f; }
bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7e; }
bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
// Any printable byte ends ESC O, and ESC [ [ takes exactly one.
bool is_printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7e; }

// ESC P (device control), ESC X (start of string), ESC ] (operating system
// command), ESC ^ (privacy message) and ESC _ (application program command)
// open strings that run to ST or BEL. The 8-bit forms of these and of ST
// (0x90, 0x98, 0x9d, 0x9e, 0x9f, 0x9c) are not read as such: on a UTF-8
// terminal those bytes are the tails of ordinary characters.
bool opens_string(std::uint8_t byte) {
  return byte == 'P' || byte == 'X' || byte == ']' || byte == '^' || byte == '_';
}

// Whether `byte` after ESC and `intro` starts a string. ESC P and ESC X are
// also Alt+Shift+P and Alt+Shift+X. A terminal's device-control reply
// begins with a parameter or an intermediate byte (a digit, '>', '!' and
// the like), so anything else after those two (a letter typed next, most
// of all) shows the Alt key; ESC X, which no terminal sends, is read the
// same way. The other three have no Alt key to be told from: any printable
// byte starts their string. A control byte never starts one.
bool starts_string(std::uint8_t intro, std::uint8_t byte) {
  if (intro == 'P' || intro == 'X') return byte >= 0x20 && byte <= 0x3f;
  return is_printable(byte);
}

// The parameters of a key sequence: none, "n" or "n;m", all digits.
// Anything else (private markers, sub-parameters, a third field) is not a
// key a terminal sends unasked.
struct Parameters {
  bool ok = true;
  int first = -1;  // -1 when absent
  int second = -1;
};

Parameters parse_parameters(std::string_view text) {
  Parameters result;
  int* field = &result.first;
  bool in_number = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // The buffer is short, so the number cannot overflow.
      *field = (in_number ? *field * 10 : 0) + (c - '0');
      in_number = true;
    } else if (c == ';' && in_number && field == &result.first) {
      field = &result.second;
      in_number = false;
    } else {
      result.ok = false;
      return result;
    }
  }
  if (!text.empty() && !in_number) result.ok = false;  // "5;" has an empty field
  return result;
}

// The modifier bits of a modifier parameter, or -1 for one beyond Shift,
// Alt and Ctrl (Meta and the like), which no PC key has.
int modifier_bits(int parameter) {
  if (parameter == -1) return 0;
  if (parameter < 1 || parameter > 1 + static_cast<int>(mod_all)) return -1;
  return parameter - 1;
}

}  // namespace

KeyDecoder::KeyDecoder(Millis esc_delay) : esc_delay_(esc_delay) {}

void KeyDecoder::feed(std::uint8_t byte, Millis now) {
  // The caller may not have asked for keys while the pause ran out; bytes
  // after it belong to a new key.
  expire(now);
  last_byte_ = now;
  take(byte);
}

Key KeyDecoder::next(Millis now) {
  expire(now);
  if (ready_.empty()) return Key();
  const Key key = ready_.front();
  ready_.pop_front();
  return key;
}

std::optional<Millis> KeyDecoder::deadline() const {
  if (state_ == State::ground) return std::nullopt;
  return last_byte_ + esc_delay_;
}

void KeyDecoder::reset() {
  state_ = State::ground;
  ready_.clear();
}

void KeyDecoder::expire(Millis now) {
  if (state_ != State::ground && now >= last_byte_ + esc_delay_) on_timeout();
}

// Nothing came within the pause: a lone ESC was the Esc key, ESC O was
// Alt+O, ESC P and ESC X were Alt+P and Alt+X (the Alt letters that also
// start a sequence or a string). Anything longer is a sequence cut off, and
// swallowed. So is a string, mouse report or paste left open: the rest, if
// it ever comes, is read as keys, but holding on to it for longer would
// leave the keyboard dead when a terminal never ends one.
void KeyDecoder::on_timeout() {
  if (state_ == State::string_start) {
    emit(alt_key(string_intro_));
  } else if (state_ == State::esc) {
    emit(Key::character(esc));
  } else if (state_ == State::esc_esc) {
    emit(Key::character(esc));
    emit(Key::character(esc));
  } else if (state_ == State::ss3 && params_len_ == 0 && !malformed_) {
    if (alt_prefix_) emit(Key::character(esc));
    emit(alt_key('O'));
  }
  state_ = State::ground;
}

void KeyDecoder::take(std::uint8_t byte) {
  switch (state_) {
    case State::ground: start(byte); break;
    case State::esc: after_esc(byte); break;
    case State::esc_esc: after_esc_esc(byte); break;
    case State::csi: in_csi(byte); break;
    case State::csi_bracket: in_csi_bracket(byte); break;
    case State::ss3: in_ss3(byte); break;
    case State::x10_mouse:
      // Raw bytes, whatever they are: a button or coordinate byte can be Q
      // or a digit, and on a large screen any byte at all.
      if (--raw_left_ == 0) state_ = State::ground;
      break;
    case State::string_start: at_string_start(byte); break;
    case State::string: in_string(byte); break;
    case State::string_esc: in_string_esc(byte); break;
    case State::paste: in_paste(byte); break;
  }
}

void KeyDecoder::start(std::uint8_t byte) {
  if (byte == esc) {
    state_ = State::esc;
  } else if (byte == 0) {
    emit(Key::extended(3));  // the null character is the PC's extended key Ctrl+2
  } else {
    emit(Key::character(byte));
  }
}

void KeyDecoder::after_esc(std::uint8_t byte) {
  if (byte == '[') {
    begin_sequence(State::csi);
  } else if (byte == 'O') {
    begin_sequence(State::ss3);
  } else if (byte == esc) {
    // Esc pressed twice, or Alt with a function or cursor key in the
    // terminals that mark Alt with an ESC in front of the key's sequence.
    state_ = State::esc_esc;
  } else if (opens_string(byte)) {
    state_ = State::string_start;
    string_intro_ = byte;
  } else {
    // Alt with a key. One the PC has no Alt code for (Alt+Space,
    // Alt+Enter, Alt+Backspace) is swallowed rather than handed on as Esc
    // and the key, since that Esc would end the listing.
    state_ = State::ground;
    emit(alt_key(byte));
  }
}

// A sequence right after ESC ESC is Alt with that key (Alt+F1 is ESC ESC
// O P there); anything else makes the first ESC a key of its own and the
// second starts anew, as after a lone ESC.
void KeyDecoder::after_esc_esc(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    begin_sequence(byte == '[' ? State::csi : State::ss3);
    alt_prefix_ = true;
    return;
  }
  emit(Key::character(esc));
  state_ = State::esc;
  after_esc(byte);
}

// A byte that cannot be part of a sequence (a control code, DEL, a byte
// of 128 or more) shows the sequence was cut short. The sequence is
// swallowed, and the byte is read again as new input: it is a key typed
// after the broken sequence (an Enter, or the ESC of the next sequence,
// whose tail would otherwise come out as ordinary keys, Q among them).
void KeyDecoder::in_csi(std::uint8_t byte) {
  if (is_param_byte(byte)) {
    // Parameters after an intermediate are out of order; more than fit
    // are no key. Either way the rest is still swallowed up to the final.
    if (has_intermediate_ || params_len_ == max_params) {
      malformed_ = true;
    } else {
      params_[params_len_++] = static_cast<char>(byte);
    }
    if (!is_digit(byte)) params_all_digits_ = false;
  } else if (is_intermediate_byte(byte)) {
    // rxvt ends a shifted key with '$' (ESC [ 5 $ is Shift+PgUp), where
    // the grammar has an intermediate. Terminals use '$' as one only in
    // replies to questions this program never asks, and those carry a
    // private marker among their parameters.
    if (byte == '$' && !has_intermediate_ && params_len_ > 0 && params_all_digits_) {
      finish_csi(byte);
    } else {
      has_intermediate_ = true;
    }
  } else if (is_final_byte(byte)) {
    // '[' is a final byte too, but directly after ESC [ it is the Linux
    // console's prefix for F1 to F5.
    // 'M' there starts an X10 mouse report, three raw bytes long.
    if (byte == '[' && params_len_ == 0 && !has_intermediate_ && !malformed_) {
      state_ = State::csi_bracket;
    } else if (byte == 'M' && params_len_ == 0 && !has_intermediate_ && !malformed_) {
      state_ = State::x10_mouse;
      raw_left_ = 3;
    } else {
      finish_csi(byte);
    }
  } else {
    state_ = State::ground;
    start(byte);
  }
}

void KeyDecoder::in_csi_bracket(std::uint8_t byte) {
  state_ = State::ground;
  if (!is_printable(byte)) {
    start(byte);  // cut short, as in in_csi
    return;
  }
  std::string plain_form = "\x1b[[";
  plain_form += static_cast<char>(byte);
  emit_key(plain_form, 0);
}

void KeyDecoder::in_ss3(std::uint8_t byte) {
  if (is_digit(byte)) {
    if (params_len_ == max_params) {
      malformed_ = true;
    } else {
      params_[params_len_++] = static_cast<char>(byte);
    }
  } else if (is_printable(byte)) {
    finish_ss3(byte);
  } else {
    // Cut short, as in in_csi. ESC O and nothing that continues it is
    // Alt+O followed by another key, as when the pause runs out.
    if (params_len_ == 0 && !malformed_) {
      if (alt_prefix_) emit(Key::character(esc));
      emit(alt_key('O'));
    }
    state_ = State::ground;
    start(byte);
  }
}

void KeyDecoder::at_string_start(std::uint8_t byte) {
  if (starts_string(string_intro_, byte)) {
    state_ = State::string;
    return;
  }
  // No string: the Alt key (if the PC has one for it), then the byte is
  // read again as a key of its own.
  state_ = State::ground;
  emit(alt_key(string_intro_));
  start(byte);
}

// A string's content is never looked at, and never kept: it may be as long
// as it likes, and only its terminator (or the pause) ends it. Giving up at
// some length would hand the rest to the key decoder, and a reply whose
// content someone else chose (a window title, say) could then be padded to
// that length and followed by an Enter or an Esc.
void KeyDecoder::in_string(std::uint8_t byte) {
  if (byte == bel) {
    state_ = State::ground;
  } else if (byte == esc) {
    state_ = State::string_esc;
  }
}

// Any ESC but the one of ST is content too: ending the string there would
// let its tail (ESC and what follows) come out as keys.
void KeyDecoder::in_string_esc(std::uint8_t byte) {
  if (byte == '\\') {
    state_ = State::ground;
  } else if (byte != esc) {
    state_ = State::string;
  }
}

// Everything up to the exact end mark is pasted text, ESC included; only the
// position in the end mark is kept. The mark's one ESC is its first byte,
// so a mismatch can only restart the match at an ESC.
void KeyDecoder::in_paste(std::uint8_t byte) {
  if (byte == static_cast<std::uint8_t>(paste_end[paste_end_seen_])) {
    if (++paste_end_seen_ == paste_end.size()) state_ = State::ground;
  } else {
    paste_end_seen_ = byte == esc ? 1 : 0;
  }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte) {
  state_ = State::ground;
  if (malformed_ || has_intermediate_) return;
  const std::string_view param_text(params_.data(), params_len_);
  if (final_byte == '~' && param_text == "200") {
    // A paste is not a key press, whatever it holds.
    state_ = State::paste;
    paste_end_seen_ = 0;
    return;
  }
  const Parameters params = parse_parameters(param_text);
  if (!params.ok) return;
  int mods = modifier_bits(params.second);
  if (mods < 0) return;

  std::string plain_form = "\x1b[";
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    if (params.first < 0) return;
    plain_form += std::to_string(params.first);
    plain_form += '~';
    // rxvt's modifier finals: '$' Shift, '^' Ctrl, '@' Ctrl with Shift.
    if (final_byte == '$') mods |= mod_shift;
    if (final_byte == '^') mods |= mod_ctrl;
    if (final_byte == '@') mods |= mod_ctrl | mod_shift;
  } else {
    // Letter-ended keys carry a first parameter only to make room for the
    // modifier, and then it is 1.
    if (params.first != -1 && params.first != 1) return;
    plain_form += static_cast<char>(final_byte);
  }
  emit_key(plain_form, static_cast<unsigned>(mods) | (alt_prefix_ ? mod_alt : 0));
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte) {
  state_ = State::ground;
  if (malformed_) return;
  // Older terminals put the modifier straight after ESC O: ESC O 5 P is
  // Ctrl+F1.
  const Parameters params = parse_parameters(std::string_view(params_.data(), params_len_));
  const int mods = modifier_bits(params.first);
  if (mods < 0) return;
  std::string plain_form = "\x1bO";
  plain_form += static_cast<char>(final_byte);
  emit_key(plain_form, static_cast<unsigned>(mods) | (alt_prefix_ ? mod_alt : 0));
}

void KeyDecoder::emit_key(std::string_view plain_form, unsigned mods) {
  const KeySequence* row = find_key_sequence(plain_form);
  if (row == nullptr) return;  // not a key the PC has: swallowed
  emit(pc_key(row->key, mods | row->mods));
}

// A combination the PC has no key for is swallowed here.
void KeyDecoder::emit(Key key) {
  if (key) ready_.push_back(key);
}

void KeyDecoder::begin_sequence(State state) {
  state_ = state;
  params_len_ = 0;
  params_all_digits_ = true;
  has_intermediate_ = false;
  malformed_ = false;
  alt_prefix_ = false;
}

}  // namespace plixen
