#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/key_printer.h"

namespace plixen {
namespace {

using Keys = std::vector<Key>;

Key ext(int scan) { return Key::extended(static_cast<std::uint8_t>(scan)); }
Key chr(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
const Key none;
const Key esc_key = chr(0x1b);

// Makes bytes readable in failure messages: ESC [ 1 ; 5 A.
std::string shown(std::string_view bytes) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    if (b == 0x1b) {
      out += "ESC";
    } else if (b > 0x20 && b < 0x7f) {
      out += c;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

Keys take_all(KeyDecoder& decoder, Millis now) {
  Keys keys;
  for (Key key = decoder.next(now); key; key = decoder.next(now)) {
    keys.push_back(key);
  }
  return keys;
}

void feed(KeyDecoder& decoder, std::string_view bytes, Millis now) {
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), now);
}

// All bytes arrive at once, as they do from a terminal; the keys are taken
// after the Esc pause has run out.
Keys decode(std::string_view bytes) {
  KeyDecoder decoder;
  feed(decoder, bytes, 0);
  return take_all(decoder, 10'000);
}

// ---------------------------------------------------------------------------
// What the PC reports for each key that terminals send as a sequence, plain
// and with Shift, Ctrl or Alt; 0 where the PC has no code. Two or three
// modifiers held at once are checked row by row in
// ModifiersTakeTheStrongestThatTheKeyHas.

struct PcKey {
  int plain, shift, ctrl, alt;
};

constexpr PcKey fkey(int n) {
  if (n == 11) return {133, 135, 137, 139};
  if (n == 12) return {134, 136, 138, 140};
  return {58 + n, 83 + n, 93 + n, 103 + n};
}
constexpr PcKey home{71, 0, 119, 0};
constexpr PcKey up{72, 0, 0, 0};
constexpr PcKey pgup{73, 0, 132, 0};
constexpr PcKey left{75, 0, 115, 0};
constexpr PcKey right{77, 0, 116, 0};
constexpr PcKey end{79, 0, 117, 0};
constexpr PcKey down{80, 0, 0, 0};
constexpr PcKey pgdn{81, 0, 118, 0};
constexpr PcKey ins{82, 0, 0, 0};
constexpr PcKey del{83, 0, 0, 0};
constexpr PcKey tab{0, 15, 0, 0};

constexpr unsigned shift = 1, alt = 2, ctrl = 4;

// The column of the one modifier held; 0 (no key) where the PC has none.
int expected_scan(const PcKey& key, unsigned mod) {
  switch (mod) {
    case 0: return key.plain;
    case shift: return key.shift;
    case alt: return key.alt;
    case ctrl: return key.ctrl;
    default: ADD_FAILURE() << "more than one modifier: " << mod; return 0;
  }
}

bool one_modifier_at_most(unsigned mods) { return (mods & (mods - 1)) == 0; }

struct Case {
  std::string bytes;
  Keys keys;
};

// One key a terminal sends: its plain sequence and, where the terminal has
// one, its modified form with '#' standing for the modifier parameter.
struct Row {
  std::string plain;
  std::string modified;
  PcKey key;
  unsigned implied = 0;  // modifiers the plain sequence already stands for
};

// A "z" follows every sequence: it must come out as itself, so a sequence
// is neither cut short nor allowed to eat the next key.
Case make_case(std::string bytes, const PcKey& key, unsigned mods) {
  Case c{bytes + "z", {}};
  if (const int scan = expected_scan(key, mods)) c.keys.push_back(ext(scan));
  c.keys.push_back(chr('z'));
  return c;
}

// Every row plain, and with the modifier parameters of one modifier or none
// (1 none, 2 Shift, 3 Alt, 5 Ctrl); with rxvt_finals also rxvt's '$'
// (Shift) and '^' (Ctrl) in place of a final '~'.
std::vector<Case> expand(const std::vector<Row>& rows, bool rxvt_finals = false) {
  std::vector<Case> cases;
  const auto add = [&](const std::string& bytes, const Row& row, unsigned mods) {
    if (one_modifier_at_most(mods)) cases.push_back(make_case(bytes, row.key, mods));
  };
  for (const Row& row : rows) {
    add(row.plain, row, row.implied);
    if (!row.modified.empty()) {
      for (const unsigned m : {1U, 2U, 3U, 5U}) {
        std::string bytes = row.modified;
        bytes[bytes.find('#')] = static_cast<char>('0' + m);
        add(bytes, row, row.implied | (m - 1));
      }
    }
    if (rxvt_finals && row.plain.back() == '~') {
      const std::pair<char, unsigned> finals[] = {{'$', shift}, {'^', ctrl}};
      for (const auto& [final_byte, mods] : finals) {
        std::string bytes = row.plain;
        bytes.back() = final_byte;
        add(bytes, row, row.implied | mods);
      }
    }
  }
  return cases;
}

std::vector<Row> arrows(std::string_view intro) {
  const std::string s(intro);
  return {{s + "A", "", up}, {s + "B", "", down}, {s + "C", "", right}, {s + "D", "", left}};
}

std::vector<Row> operator+(std::vector<Row> a, const std::vector<Row>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys F5 to F12 and the editing keys as "CSI n ~", the same in every
// terminal here; with `modified`, in xterm's "CSI n ; m ~" form too.
std::vector<Row> tilde_keys(bool modified) {
  // clang-format off
  const std::pair<int, PcKey> keys[] = {
      {2, ins},          {3, del},          {5, pgup},         {6, pgdn},
      {15, fkey(5)},     {17, fkey(6)},     {18, fkey(7)},     {19, fkey(8)},
      {20, fkey(9)},     {21, fkey(10)},    {23, fkey(11)},    {24, fkey(12)},
  };
  // clang-format on
  std::vector<Row> rows;
  for (const auto& [n, key] : keys) {
    const std::string number = std::to_string(n);
    rows.push_back({"\x1b[" + number + "~", modified ? "\x1b[" + number + ";#~" : "", key});
  }
  return rows;
}

// Shift+F3 to Shift+F10 as F13 to F20 (Linux console, rxvt, PuTTY).
std::vector<Row> shifted_as_f13_to_f20() {
  const std::pair<int, int> keys[] = {{25, 3}, {26, 4}, {28, 5}, {29, 6},
                                      {31, 7}, {32, 8}, {33, 9}, {34, 10}};
  std::vector<Row> rows;
  for (const auto& [n, f] : keys) {
    rows.push_back({"\x1b[" + std::to_string(n) + "~", "", fkey(f), shift});
  }
  return rows;
}

struct Terminal {
  std::string name;
  std::vector<Case> cases;
};

// clang-format off
std::vector<Terminal> terminals() {
  std::vector<Terminal> all;

  all.push_back({"xterm/VTE normal mode, with xterm modifiers",
                 expand(std::vector<Row>{
                            {"\x1b[A", "\x1b[1;#A", up},
                            {"\x1b[B", "\x1b[1;#B", down},
                            {"\x1b[C", "\x1b[1;#C", right},
                            {"\x1b[D", "\x1b[1;#D", left},
                            {"\x1b[H", "\x1b[1;#H", home},
                            {"\x1b[F", "\x1b[1;#F", end},
                            {"\x1bOP", "\x1b[1;#P", fkey(1)},
                            {"\x1bOQ", "\x1b[1;#Q", fkey(2)},
                            {"\x1bOR", "\x1b[1;#R", fkey(3)},
                            {"\x1bOS", "\x1b[1;#S", fkey(4)},
                            {"\x1b[Z", "", tab, shift},
                        } + tilde_keys(true))});

  all.push_back({"xterm/VTE application cursor mode",
                 expand(arrows("\x1bO") + std::vector<Row>{{"\x1bOH", "", home},
                                                           {"\x1bOF", "", end}})});

  all.push_back({"older SS3 modifier form",
                 expand({{"\x1bOP", "\x1bO#P", fkey(1)},
                         {"\x1bOQ", "\x1bO#Q", fkey(2)},
                         {"\x1bOR", "\x1bO#R", fkey(3)},
                         {"\x1bOS", "\x1bO#S", fkey(4)}})});

  all.push_back({"Linux console",
                 expand(std::vector<Row>{
                            {"\x1b[[A", "", fkey(1)},
                            {"\x1b[[B", "", fkey(2)},
                            {"\x1b[[C", "", fkey(3)},
                            {"\x1b[[D", "", fkey(4)},
                            {"\x1b[[E", "", fkey(5)},
                            {"\x1b[1~", "", home},
                            {"\x1b[4~", "", end},
                            {"\x1b[Z", "", tab, shift},
                        } + arrows("\x1b[") + tilde_keys(false) + shifted_as_f13_to_f20())});

  all.push_back({"tmux/screen",
                 expand(std::vector<Row>{
                            {"\x1b[1~", "\x1b[1;#~", home},
                            {"\x1b[4~", "\x1b[4;#~", end},
                            {"\x1bOP", "\x1b[1;#P", fkey(1)},
                        } + arrows("\x1b[") + arrows("\x1bO") + tilde_keys(false))});

  all.push_back({"rxvt",
                 expand(std::vector<Row>{
                            {"\x1b[7~", "", home},
                            {"\x1b[8~", "", end},
                            {"\x1b[11~", "", fkey(1)},
                            {"\x1b[12~", "", fkey(2)},
                            {"\x1b[13~", "", fkey(3)},
                            {"\x1b[14~", "", fkey(4)},
                            {"\x1bOd", "", left, ctrl},
                            {"\x1bOc", "", right, ctrl},
                            {"\x1bOa", "", up, ctrl},  // no PC code: swallowed
                            {"\x1b[Z", "", tab, shift},
                        } + arrows("\x1b[") + tilde_keys(false) + shifted_as_f13_to_f20(),
                        true)});

  // PuTTY's Ctrl+arrows, where it sends ESC O D and ESC O C, cannot be told
  // from the plain arrows of application cursor mode; they count as those.
  all.push_back({"PuTTY default mode",
                 expand(std::vector<Row>{
                            {"\x1b[1~", "", home},
                            {"\x1b[4~", "", end},
                            {"\x1b[11~", "", fkey(1)},
                            {"\x1b[12~", "", fkey(2)},
                            {"\x1b[13~", "", fkey(3)},
                            {"\x1b[14~", "", fkey(4)},
                            {"\x1bOD", "", left},
                            {"\x1bOC", "", right},
                        } + arrows("\x1b[") + tilde_keys(false) + shifted_as_f13_to_f20())});

  // Alt with a letter (either case), digit, minus or equals is ESC and the
  // key's byte. ESC O is also the start of a sequence, so Alt+O is shown by
  // a following byte that cannot continue one.
  Terminal alt_prefix{"Alt as an Esc prefix", {}};
  const std::pair<std::string_view, int> alt_rows[] = {
      {"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}, {"1234567890-=", 120}};
  for (const auto& [keys, first] : alt_rows) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const int scan = first + static_cast<int>(i);
      const char key = keys[i];
      const char lower = (key >= 'A' && key <= 'Z') ? static_cast<char>(key - 'A' + 'a') : key;
      const char after = key == 'O' ? '\r' : 'z';
      alt_prefix.cases.push_back({std::string("\x1b") + key + after, {ext(scan), chr(after)}});
      if (lower != key) {
        alt_prefix.cases.push_back({std::string("\x1b") + lower + "z", {ext(scan), chr('z')}});
      }
    }
  }
  all.push_back(alt_prefix);

  all.push_back({"every terminal",
                 {
                     {std::string("\0z", 2), {ext(3), chr('z')}},  // Ctrl+2, Ctrl+Space
                     {"\x1bOMz", {chr('\r'), chr('z')}},                // keypad Enter, keypad mode
                 }});
  return all;
}
// clang-format on

TEST(KeyDecoderTest, EveryExtendedKeyArrivesFromTheTerminalsSequences) {
  std::set<int> arrived;
  for (const Terminal& terminal : terminals()) {
    for (const Case& c : terminal.cases) {
      SCOPED_TRACE(terminal.name + ": " + shown(c.bytes));
      const Keys keys = decode(c.bytes);
      EXPECT_EQ(keys, c.keys);
      for (const Key key : keys) {
        if (key.is_extended()) arrived.insert(key.code());
      }
    }
  }

  // Every extended key the prompts can see. Ctrl+PrtSc (114) is left out:
  // terminals send nothing for it.
  std::set<int> all_keys{3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 132};
  const std::pair<int, int> ranges[] = {{16, 25},  {30, 38},   {44, 50},   {59, 68},
                                        {84, 113}, {115, 119}, {120, 131}, {133, 140}};
  for (const auto& [first, last] : ranges) {
    for (int scan = first; scan <= last; ++scan) all_keys.insert(scan);
  }
  EXPECT_EQ(arrived, all_keys);
}

TEST(KeyDecoderTest, ModifiersTakeTheStrongestThatTheKeyHas) {
  const Case cases[] = {
      {"\x1b[1;6P", {ext(94)}},    // Ctrl+Shift+F1: Ctrl+F1
      {"\x1b[1;8P", {ext(104)}},   // all three: Alt+F1
      {"\x1b[24;4~", {ext(140)}},  // Alt+Shift+F12: Alt+F12
      {"\x1b[1;6H", {ext(119)}},   // Ctrl+Shift+Home: Ctrl+Home
      {"\x1b[1;7D", {ext(115)}},   // Ctrl+Alt+Left: no Alt+Left, so Ctrl+Left
      {"\x1b[1;5A", {}},           // Ctrl+Up
      {"\x1b[1;2H", {}},           // Shift+Home
      {"\x1b[5;3~", {}},           // Alt+PgUp
      {"\x1b[2;5~", {}},           // Ctrl+Ins
      {"\x1b[25;5~", {ext(96)}},   // Ctrl on a Shift+F3 of F13 form: Ctrl+F3
      {"\x1b[1;4A", {}},           // Alt+Shift+Up
      {"\x1b[6;6~", {ext(118)}},   // Ctrl+Shift+PgDn: Ctrl+PgDn
      {"\x1b[3;8~", {}},           // Ctrl+Alt+Shift+Del
      {"\x1b[15;7~", {ext(108)}},  // Ctrl+Alt+F5: Alt+F5
      {"\x1b[1;4Q", {ext(105)}},   // Alt+Shift+F2: Alt+F2
      {"\x1bO6S", {ext(97)}},      // older SS3 form, Ctrl+Shift+F4: Ctrl+F4
      {"\x1b[5@", {ext(132)}},     // rxvt Ctrl+Shift+PgUp: Ctrl+PgUp
      {"\x1b[2@", {}},             // rxvt Ctrl+Shift+Ins
      {"\x1b[26^", {ext(97)}},     // rxvt Ctrl on Shift+F4 (F14): Ctrl+F4
      {"\x1b[28@", {ext(98)}},     // rxvt Ctrl+Shift on F15: Ctrl+F5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoderTest, SwallowsOtherSequencesWhole) {
  const std::string garbage_params = "\x1b[" + std::string(100'000, '7') + "~";
  const std::string garbage_fields = "\x1b[" + std::string(50'000, ';') + "A";
  const std::string garbage_intermediates = "\x1b[" + std::string(50'000, ' ') + "A";
  const std::string garbage_ss3 = "\x1bO" + std::string(100'000, '5') + "P";
  // clang-format off
  const std::string sequences[] = {
      "\x1b[201~",          // a paste's end without its start
      "\x1b[?1;2c",         // device attributes reply
      "\x1b[?2004;1$y",     // mode report: '$' as a real intermediate
      "\x1b[E",             // keypad 5 (xterm) and (Linux console)
      "\x1b[G",
      "\x1b[99~",
      "\x1b[1;9A",          // Meta, which the PC has not
      "\x1b[1;0A",
      "\x1b[1;5;1A",
      "\x1b[5;~",
      "\x1b[;5~",
      "\x1b[2A",
      "\x1b[1:5A",
      "\x1b[!5~",           // parameter after an intermediate
      "\x1b[5 ~",
      "\x1b[[Z",            // Linux console prefix, unknown key
      "\x1b[[[",
      "\x1bOx",             // keypad 8 in application keypad mode
      "\x1bO ",
      "\x1bO12P",
      "\x1bO;",
      "\x1b,",              // Alt with keys the PC has no Alt code for
      "\x1b ",
      "\x1b\r",
      "\x1b\t",
      "\x1b\x7f",
      "\x1b\x01",
      std::string("\x1b\0", 2),
      "\x1b\xe9",
      garbage_params,
      garbage_fields,
      garbage_intermediates,
      garbage_ss3,
  };
  // clang-format on
  for (const std::string& bytes : sequences) {
    SCOPED_TRACE(shown(bytes.substr(0, 24)));
    EXPECT_EQ(decode(bytes + "z"), Keys{chr('z')});
  }
}

// What terminals send unasked, or in answer to a question, or for a mouse or
// a paste, is no key, however many Enters, Qs or Escs it holds. Each case
// is followed by "z", which must come out alone: the report neither leaks
// keys nor eats the key after it.
TEST(KeyDecoderTest, SwallowsTerminalReportsStringsAndPastesWhole) {
  const std::string traps = "\r q Q \x1bq \x1b[5~ \x1b[201~";  // keys, were they read as such
  const std::string long_title = "\x1b]l" + std::string(1 << 20, 'q') + "\r\x1b\\";
  std::string long_paste = "\x1b[200~";
  for (int i = 0; i < 20'000; ++i) long_paste += "line of text\r\x1b\x1b[5~\x1b[201";
  long_paste += "\x1b[201~";
  const std::pair<const char*, std::string> cases[] = {
      {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
      {"OSC ended by ST", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\"},
      {"OSC holding Enter, q, Esc and PgUp", "\x1b]l" + traps + "\x1b\\"},
      {"OSC title in UTF-8 (0x9c is no ST)", "\x1b]l\xd1\x9c\xc5\x93 \r\x1b\\"},
      {"OSC of a megabyte", long_title},
      {"ESC ESC before ST", "\x1b]0;x\x1b\x1b\\"},
      {"DCS status reply",
       "\x1b"
       "P1$r0;1m\x1b\\"},
      {"DCS version reply", "\x1bP>|term(1.0) \r q\x1b\\"},
      {"DCS unit id reply", "\x1bP!|00000000\x1b\\"},
      {"DCS ended by BEL", "\x1bP1+r" + traps + "\x07"},
      {"APC", "\x1b_Gi=1;OK" + traps + "\x1b\\"},
      {"PM", "\x1b^note" + traps + "\x1b\\"},
      {"SOS", "\x1bX0" + traps + "\x1b\\"},
      {"X10 mouse, x byte Q", "\x1b[M Q!"},
      {"X10 mouse, y byte Q", "\x1b[M !Q"},
      {"X10 mouse, bytes 1", "\x1b[M#11"},
      {"X10 mouse, any raw bytes", "\x1b[M\x1b\r\xff"},
      {"X10 mouse after ESC ESC", "\x1b\x1b[M qQ"},
      {"SGR mouse press", "\x1b[<0;81;49M"},
      {"SGR mouse release", "\x1b[<0;12;7m"},
      {"SGR mouse wheel", "\x1b[<64;200;100M"},
      {"urxvt mouse", "\x1b[32;81;49M"},
      {"urxvt mouse, far corner", "\x1b[35;300;200M"},
      {"focus in", "\x1b[I"},
      {"focus out", "\x1b[O"},
      {"paste", "\x1b[200~" + traps + "\x1b[201~"},
      {"paste, end mark's beginnings", "\x1b[200~\x1b\x1b[\x1b[2\x1b[20\x1b[201\x1b[201\x1b[201~"},
      {"paste after ESC ESC", "\x1b\x1b[200~\r\x1b[201~"},
      {"paste of half a megabyte", long_paste},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(decode(bytes + "z"), Keys{chr('z')});
  }
}

// ESC P and ESC X open strings but are Alt+Shift+P and Alt+Shift+X too;
// ESC ], ESC ^ and ESC _ are Alt keys the PC has no code for.
TEST(KeyDecoderTest, AltKeysThatShareAStringsIntroducer) {
  const Case cases[] = {
      {"\x1bP", {ext(25)}},  // alone: Alt+P once the pause runs out
      {"\x1bX", {ext(45)}},
      {"\x1bPq", {ext(25), chr('q')}},  // a letter cannot start a reply
      {"\x1bXz", {ext(45), chr('z')}},
      {"\x1bX@", {ext(45), chr('@')}},  // nor any byte from '@' up
      {"\x1bP~", {ext(25), chr('~')}},
      {"\x1bP?x\x1b\\z", {chr('z')}},     // a reply begins below '@'
      {"\x1bP\r", {ext(25), chr('\r')}},  // nor a control
      {"\x1bX\x1b[6~", {ext(45), ext(81)}},
      {"\x1b]", {}},
      {"\x1b]\r", {chr('\r')}},
      {"\x1b^\x1b", {chr(0x1b)}},
      {"\x1b_\x7f", {chr(0x7f)}},
      {"\x1b\x1bP", {chr(0x1b), ext(25)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

// A string, mouse report or paste is held open only while its bytes keep
// coming: one left open when the pause runs out is dropped, and the bytes
// after it are keys again. Nothing is ever held past the pause.
TEST(KeyDecoderTest, ReportCutOffByThePauseIsDroppedAndKeysFollow) {
  const std::string openings[] = {
      "\x1b]0;title", "\x1b]0;title\x1b", "\x1bP1$r",         "\x1b_G",
      "\x1b^",        "\x1bX0",           "\x1b[M",           "\x1b[M Q",
      "\x1b[200~",    "\x1b[200~text\r",  "\x1b[200~\x1b[20",
  };
  for (const std::string& opening : openings) {
    SCOPED_TRACE(shown(opening));
    KeyDecoder decoder;
    feed(decoder, opening, 1000);
    EXPECT_EQ(decoder.deadline(), 1000 + default_esc_delay);
    EXPECT_EQ(decoder.next(1000 + default_esc_delay - 1), none);
    EXPECT_EQ(decoder.deadline(), 1000 + default_esc_delay);
    const Key cut_off = decoder.next(1000 + default_esc_delay);
    if (opening == "\x1b^") {
      EXPECT_EQ(cut_off, none);  // Alt+^, which the PC has not
    }
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    feed(decoder, "\rq", 2000);
    EXPECT_EQ(take_all(decoder, 2000), (Keys{chr('\r'), chr('q')}));
  }
}

TEST(KeyDecoderTest, PasteGoesOnWhileItsBytesKeepComing) {
  KeyDecoder decoder;
  feed(decoder, "\x1b[200~", 0);
  Millis now = 0;
  for (int i = 0; i < 100; ++i) {  // far longer than the pause in all
    now += default_esc_delay - 1;
    feed(decoder, "more\r\x1b", now);
    EXPECT_EQ(decoder.next(now), none);
    EXPECT_EQ(decoder.deadline(), now + default_esc_delay);
  }
  feed(decoder, "[201~z", now + default_esc_delay - 1);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(take_all(decoder, now + default_esc_delay - 1), Keys{chr('z')});
}

TEST(KeyDecoderTest, ByteThatCannotContinueASequenceEndsItAndIsReadAgain) {
  const Case cases[] = {
      {"\x1b[5\r", {chr('\r')}},
      {"\x1b[1;\x7f", {chr(0x7f)}},
      {"\x1b[5\xe9", {chr(0xe9)}},
      {"\x1b[5\x1b[6~", {ext(81)}},   // the next sequence's ESC starts anew
      {"\x1b[1;5\x1bOQ", {ext(60)}},  // and its tail never leaks a Q
      {"\x1b[[\r", {chr('\r')}},
      {"\x1bO5\r", {chr('\r')}},
      {"\x1bO\r", {ext(24), chr('\r')}},  // ESC O alone was Alt+O
      {"\x1bO\x1b[A", {ext(24), ext(72)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    EXPECT_EQ(decode(c.bytes), c.keys);
  }
}

TEST(KeyDecoderTest, OrdinaryBytesComeOutAsThemselvesInOrder) {
  std::string bytes;
  Keys expected;
  for (int b = 1; b < 256; ++b) {
    if (b == 0x1b) continue;
    bytes += static_cast<char>(b);
    expected.push_back(chr(b));
  }
  KeyDecoder decoder;
  feed(decoder, bytes, 0);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(take_all(decoder, 0), expected);  // no pause for any of them
}

TEST(KeyDecoderTest, KeysComeOutInTheOrderTyped) {
  EXPECT_EQ(decode("x\x1b[5~\r"), (Keys{chr('x'), ext(73), chr('\r')}));
  EXPECT_EQ(decode("q\x1b[6~ \x1bOP\x1bq\x1b[[E\x1b[1;5C\r\x1b\x1b"),
            (Keys{chr('q'), ext(81), chr(' '), ext(59), ext(16), ext(63), ext(116), chr('\r'),
                  esc_key, esc_key}));
}

TEST(KeyDecoderTest, SequenceSpreadOverSeveralReadsWithinThePause) {
  KeyDecoder decoder;
  const std::string bytes = "\x1b[1;5D";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const Millis now = 40 * static_cast<Millis>(i);  // each gap shorter than the pause
    decoder.feed(static_cast<std::uint8_t>(bytes[i]), now);
    EXPECT_EQ(decoder.next(now), i + 1 < bytes.size() ? none : ext(115)) << i;
  }
}

TEST(KeyDecoderTest, LoneEscIsTheEscKeyOnceThePauseRunsOut) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed(0x1b, 1000);
  EXPECT_EQ(decoder.deadline(), 1000 + default_esc_delay);
  EXPECT_EQ(decoder.next(1000), none);
  EXPECT_EQ(decoder.next(1000 + default_esc_delay - 1), none);
  EXPECT_EQ(decoder.next(1000 + default_esc_delay), esc_key);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.next(5000), none);

  KeyDecoder slow(300);
  slow.feed(0x1b, 0);
  EXPECT_EQ(slow.deadline(), 300);
  EXPECT_EQ(slow.next(299), none);
  EXPECT_EQ(slow.next(300), esc_key);
}

TEST(KeyDecoderTest, EscEscIsEscTwiceUnlessASequenceFollows) {
  KeyDecoder decoder;
  feed(decoder, "\x1b\x1b", 0);
  EXPECT_EQ(decoder.next(0), none);
  EXPECT_EQ(decoder.deadline(), default_esc_delay);
  EXPECT_EQ(decoder.next(default_esc_delay), esc_key);
  EXPECT_EQ(decoder.next(default_esc_delay), esc_key);

  // Terminals that mark Alt with an extra ESC: Alt+F1, Alt+F12; a key the
  // PC has no Alt code for (Alt+PgUp) is swallowed, never a leaked Esc.
  EXPECT_EQ(decode("\x1b\x1bOP"), Keys{ext(104)});
  EXPECT_EQ(decode("\x1b\x1b[11~"), Keys{ext(104)});
  EXPECT_EQ(decode("\x1b\x1b[24~"), Keys{ext(140)});
  EXPECT_EQ(decode("\x1b\x1b[5~"), Keys{});
  // Anything else: the first ESC is Esc and the second starts anew.
  EXPECT_EQ(decode("\x1b\x1bq"), (Keys{esc_key, ext(16)}));
  EXPECT_EQ(decode("\x1b\x1b\r"), (Keys{esc_key}));
  EXPECT_EQ(decode("\x1b\x1b\x1b"), (Keys{esc_key, esc_key, esc_key}));
}

TEST(KeyDecoderTest, ByteAfterThePauseIsANewKeyEvenIfNotAskedInBetween) {
  KeyDecoder late;
  late.feed(0x1b, 0);
  late.feed('x', default_esc_delay);
  EXPECT_EQ(take_all(late, default_esc_delay), (Keys{esc_key, chr('x')}));

  KeyDecoder in_time;
  in_time.feed(0x1b, 0);
  in_time.feed('x', default_esc_delay - 1);
  EXPECT_EQ(take_all(in_time, default_esc_delay - 1), Keys{ext(45)});  // Alt+X
}

TEST(KeyDecoderTest, SequenceCutOffByThePauseIsSwallowed) {
  KeyDecoder decoder;
  decoder.feed(0x1b, 0);
  EXPECT_EQ(decoder.deadline(), 50);
  decoder.feed('[', 30);
  EXPECT_EQ(decoder.deadline(), 80);  // counted from the latest byte
  decoder.feed('5', 60);
  EXPECT_EQ(decoder.deadline(), 110);
  EXPECT_EQ(decoder.next(109), none);
  EXPECT_EQ(decoder.next(110), none);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed('~', 120);
  EXPECT_EQ(decoder.next(120), chr('~'));
}

TEST(KeyDecoderTest, AltOIsToldFromSs3ByThePause) {
  KeyDecoder alt_o;
  feed(alt_o, "\x1bO", 0);
  EXPECT_EQ(alt_o.next(0), none);
  EXPECT_EQ(alt_o.deadline(), default_esc_delay);
  EXPECT_EQ(alt_o.next(default_esc_delay), ext(24));

  KeyDecoder cut_off;
  feed(cut_off, "\x1bO5", 0);
  EXPECT_EQ(take_all(cut_off, default_esc_delay), Keys{});

  EXPECT_EQ(decode("\x1bOP"), Keys{ext(59)});
  EXPECT_EQ(decode("\x1bo"), Keys{ext(24)});
}

TEST(KeyDecoderTest, CompleteSequenceLeavesNothingPending) {
  KeyDecoder decoder;
  feed(decoder, "\x1b[5~", 0);
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  feed(decoder, "\x1b[1;5A", 0);  // swallowed, and done with
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(take_all(decoder, 0), Keys{ext(73)});
}

TEST(KeyDecoderTest, ResetDropsPendingBytesAndKeys) {
  KeyDecoder decoder;
  feed(decoder, "a\x1b[5", 0);
  decoder.reset();
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  EXPECT_EQ(decoder.next(10'000), none);
  decoder.feed('~', 10'001);
  EXPECT_EQ(decoder.next(10'001), chr('~'));
}

}  // namespace
}  // namespace plixen
