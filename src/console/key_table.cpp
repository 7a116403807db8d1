#include "console/key_table.h"

#include <array>

namespace plixen {

namespace {

constexpr Key none;
constexpr Key ext(std::uint8_t scan_code) { return Key::extended(scan_code); }

// What the PC keyboard reports for each key, in its scan codes. A blank
// (none) is a combination the PC has no code for, or one whose code the
// prompts never see; such a key is swallowed.
// clang-format off
constexpr std::array<KeyCodes, 24> codes_table{{
    // key                    plain     shift      ctrl       alt
    {BaseKey::f1,            ext(59),  ext(84),  ext(94), ext(104)},
    {BaseKey::f2,            ext(60),  ext(85),  ext(95), ext(105)},
    {BaseKey::f3,            ext(61),  ext(86),  ext(96), ext(106)},
    {BaseKey::f4,            ext(62),  ext(87),  ext(97), ext(107)},
    {BaseKey::f5,            ext(63),  ext(88),  ext(98), ext(108)},
    {BaseKey::f6,            ext(64),  ext(89),  ext(99), ext(109)},
    {BaseKey::f7,            ext(65),  ext(90), ext(100), ext(110)},
    {BaseKey::f8,            ext(66),  ext(91), ext(101), ext(111)},
    {BaseKey::f9,            ext(67),  ext(92), ext(102), ext(112)},
    {BaseKey::f10,           ext(68),  ext(93), ext(103), ext(113)},
    {BaseKey::f11,          ext(133), ext(135), ext(137), ext(139)},
    {BaseKey::f12,          ext(134), ext(136), ext(138), ext(140)},
    {BaseKey::home,          ext(71),     none, ext(119),     none},
    {BaseKey::up,            ext(72),     none,     none,     none},
    {BaseKey::pgup,          ext(73),     none, ext(132),     none},
    {BaseKey::left,          ext(75),     none, ext(115),     none},
    {BaseKey::right,         ext(77),     none, ext(116),     none},
    {BaseKey::end,           ext(79),     none, ext(117),     none},
    {BaseKey::down,          ext(80),     none,     none,     none},
    {BaseKey::pgdn,          ext(81),     none, ext(118),     none},
    {BaseKey::ins,           ext(82),     none,     none,     none},
    {BaseKey::del,           ext(83),     none,     none,     none},
    // A plain Tab arrives as byte 9, never as a sequence.
    {BaseKey::tab,              none,  ext(15),     none,     none},
    // The keypad's Enter is the PC's Enter: character 13 (10 with Ctrl).
    {BaseKey::keypad_enter,
        Key::character(13), Key::character(13), Key::character(10), none},
}};
// clang-format on

constexpr bool rows_in_key_order() {
  for (std::size_t i = 0; i < codes_table.size(); ++i) {
    if (static_cast<std::size_t>(codes_table[i].key) != i) return false;
  }
  return true;
}
static_assert(rows_in_key_order(), "key_codes indexes the table by BaseKey");

constexpr unsigned plain = 0;

// Every plain-form sequence a terminal sends for these keys. Several
// terminals share a row; the comment names the first that needs it.
constexpr std::array key_sequences{
    // xterm and VTE, normal cursor mode; tmux and screen pass these on.
    KeySequence{"\x1b[A", BaseKey::up, plain},
    KeySequence{"\x1b[B", BaseKey::down, plain},
    KeySequence{"\x1b[C", BaseKey::right, plain},
    KeySequence{"\x1b[D", BaseKey::left, plain},
    KeySequence{"\x1b[H", BaseKey::home, plain},
    KeySequence{"\x1b[F", BaseKey::end, plain},
    KeySequence{"\x1b[2~", BaseKey::ins, plain},
    KeySequence{"\x1b[3~", BaseKey::del, plain},
    KeySequence{"\x1b[5~", BaseKey::pgup, plain},
    KeySequence{"\x1b[6~", BaseKey::pgdn, plain},
    KeySequence{"\x1bOP", BaseKey::f1, plain},
    KeySequence{"\x1bOQ", BaseKey::f2, plain},
    KeySequence{"\x1bOR", BaseKey::f3, plain},
    KeySequence{"\x1bOS", BaseKey::f4, plain},
    // F1 to F4 with a modifier: CSI 1;m P to CSI 1;m S.
    KeySequence{"\x1b[P", BaseKey::f1, plain},
    KeySequence{"\x1b[Q", BaseKey::f2, plain},
    KeySequence{"\x1b[R", BaseKey::f3, plain},
    KeySequence{"\x1b[S", BaseKey::f4, plain},
    KeySequence{"\x1b[15~", BaseKey::f5, plain},
    KeySequence{"\x1b[17~", BaseKey::f6, plain},
    KeySequence{"\x1b[18~", BaseKey::f7, plain},
    KeySequence{"\x1b[19~", BaseKey::f8, plain},
    KeySequence{"\x1b[20~", BaseKey::f9, plain},
    KeySequence{"\x1b[21~", BaseKey::f10, plain},
    KeySequence{"\x1b[23~", BaseKey::f11, plain},
    KeySequence{"\x1b[24~", BaseKey::f12, plain},
    KeySequence{"\x1b[Z", BaseKey::tab, mod_shift},
    // xterm and VTE, application cursor and keypad modes.
    KeySequence{"\x1bOA", BaseKey::up, plain},
    KeySequence{"\x1bOB", BaseKey::down, plain},
    KeySequence{"\x1bOC", BaseKey::right, plain},
    KeySequence{"\x1bOD", BaseKey::left, plain},
    KeySequence{"\x1bOH", BaseKey::home, plain},
    KeySequence{"\x1bOF", BaseKey::end, plain},
    KeySequence{"\x1bOM", BaseKey::keypad_enter, plain},
    // Linux console; PuTTY and tmux share Home and End.
    KeySequence{"\x1b[[A", BaseKey::f1, plain},
    KeySequence{"\x1b[[B", BaseKey::f2, plain},
    KeySequence{"\x1b[[C", BaseKey::f3, plain},
    KeySequence{"\x1b[[D", BaseKey::f4, plain},
    KeySequence{"\x1b[[E", BaseKey::f5, plain},
    KeySequence{"\x1b[1~", BaseKey::home, plain},
    KeySequence{"\x1b[4~", BaseKey::end, plain},
    // Shifted F1 to F10 come as F11 to F20 (Linux console, rxvt, PuTTY).
    // Shift+F1 and Shift+F2 would be 23 and 24, which F11 and F12 send
    // too; those stay F11 and F12.
    KeySequence{"\x1b[25~", BaseKey::f3, mod_shift},
    KeySequence{"\x1b[26~", BaseKey::f4, mod_shift},
    KeySequence{"\x1b[28~", BaseKey::f5, mod_shift},
    KeySequence{"\x1b[29~", BaseKey::f6, mod_shift},
    KeySequence{"\x1b[31~", BaseKey::f7, mod_shift},
    KeySequence{"\x1b[32~", BaseKey::f8, mod_shift},
    KeySequence{"\x1b[33~", BaseKey::f9, mod_shift},
    KeySequence{"\x1b[34~", BaseKey::f10, mod_shift},
    // rxvt; PuTTY shares F1 to F4.
    KeySequence{"\x1b[7~", BaseKey::home, plain},
    KeySequence{"\x1b[8~", BaseKey::end, plain},
    KeySequence{"\x1b[11~", BaseKey::f1, plain},
    KeySequence{"\x1b[12~", BaseKey::f2, plain},
    KeySequence{"\x1b[13~", BaseKey::f3, plain},
    KeySequence{"\x1b[14~", BaseKey::f4, plain},
    KeySequence{"\x1bOd", BaseKey::left, mod_ctrl},
    KeySequence{"\x1bOc", BaseKey::right, mod_ctrl},
};

// Alt with a letter, digit, minus or equals, in the PC's scan codes; the
// letter rows follow the keyboard's rows.
struct AltRow {
  std::string_view keys;
  std::uint8_t first_scan_code;
};
constexpr std::array<AltRow, 4> alt_rows{{
    {"QWERTYUIOP", 16},
    {"ASDFGHJKL", 30},
    {"ZXCVBNM", 44},
    {"1234567890-=", 120},
}};

}  // namespace

const KeyCodes& key_codes(BaseKey key) {
  // The rows are in BaseKey order.
  return codes_table[static_cast<std::size_t>(key)];
}

const KeySequence* find_key_sequence(std::string_view text) {
  for (const KeySequence& row : key_sequences) {
    if (row.text == text) return &row;
  }
  return nullptr;
}

Key pc_key(BaseKey key, unsigned mods) {
  const KeyCodes& codes = key_codes(key);
  if (mods == 0) return codes.plain;
  if ((mods & mod_alt) != 0 && codes.alt != none) return codes.alt;
  if ((mods & mod_ctrl) != 0 && codes.ctrl != none) return codes.ctrl;
  if ((mods & mod_shift) != 0 && codes.shift != none) return codes.shift;
  return none;
}

Key alt_key(std::uint8_t byte) {
  // Alt with Shift is still Alt: Alt+q and Alt+Q are the same PC key.
  const char key =
      (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 'a' + 'A') : static_cast<char>(byte);
  for (const AltRow& row : alt_rows) {
    const std::size_t at = row.keys.find(key);
    if (at != std::string_view::npos) {
      return Key::extended(static_cast<std::uint8_t>(row.first_scan_code + at));
    }
  }
  return none;
}

}  // namespace plixen
