// The listing on terminals that are not UTF-8 xterms: without background
// colour erase (GNU screen), without cursor addressing, without colour, in
// an 8-bit locale, smaller than the screen, and with NO_COLOR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/board.h"
#include "support/expected_lines.h"
#include "support/pty_screen.h"
#include "support/run_program.h"
#include "support/written_cells.h"

namespace plixen::test {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

std::unique_ptr<PtyScreen> start(const Board& board, Env env, PtyOptions options = {}) {
  options.dir = board.dir();
  options.env = std::move(env);
  return std::make_unique<PtyScreen>(options);
}

// The parameters of every SGR in a byte stream.
std::vector<std::string> sgr_parameters(const std::string& bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
      ++end;
    if (end >= bytes.size() || bytes[end] != 'm') continue;
    const std::string params = bytes.substr(at + 2, end - at - 2);
    std::size_t from = 0;
    for (;;) {
      const std::size_t semi = params.find(';', from);
      found.push_back(
          params.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
  }
  return found;
}

// Reset and blinking are all an SGR may hold on a terminal without colour.
void expect_no_colour_parameter(const std::string& bytes) {
  const std::vector<std::string> params = sgr_parameters(bytes);
  EXPECT_FALSE(params.empty()) << "no SGR at all: the test sees nothing";
  for (const std::string& p : params) {
    EXPECT_TRUE(p.empty() || p == "0" || p == "5" || p == "25") << "SGR parameter \"" << p << "\"";
  }
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conferences = numbered_conferences(45);
    board.write_board(conferences);
  }
  Board board;
  std::vector<Conference> conferences;
};

// GNU screen's own entry has no bce. Every cell of the page must then come
// after the last erase that reached it, in its own colours; the replay's
// erase fills nothing, and it must agree with what the terminal shows.
TEST_F(TerminalTest, WithoutBceEveryCellIsWrittenInItsColours) {
  auto screen = start(board, {{"TERM", "screen"}});
  const auto expect_page_written = [&](const char* when) {
    const WrittenCells cells(screen->raw_output());
    int mismatches = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        const SeenCell seen = screen->cell(row, col);
        const WrittenCell& got = cells.at(row, col);
        const bool same = got.written && got.glyph == seen.glyph &&
                          got.foreground == seen.foreground && got.background == seen.background &&
                          !seen.default_background;
        if (!same && ++mismatches <= 5) {
          ADD_FAILURE() << when << ": cell " << row << "," << col << " shows '" << seen.glyph
                        << "' " << seen.foreground << " on " << seen.background
                        << "; written: " << got.written << " '" << got.glyph << "' "
                        << got.foreground << " on " << got.background;
        }
      }
    }
  };
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  screen->settle();
  expect_page_written("first page");
  EXPECT_EQ(screen->raw_output().find("\x1b[K"), std::string::npos)
      << "an erase to the row's end fills nothing here";
  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
  screen->settle();
  expect_page_written("second page");
  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
  screen->settle();
  expect_page_written("end prompt");
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// GNU screen with its default settings, on a terminal whose own background
// is white: every cell of the page shows the PC's black.
TEST_F(TerminalTest, InsideGnuScreenOnALightBackgroundNoCellIsWhite) {
  if (::access("/usr/bin/screen", X_OK) != 0) GTEST_SKIP() << "GNU screen is not installed";
  const std::string sockets = board.path("screens");
  ASSERT_EQ(::mkdir(sockets.c_str(), 0700), 0);
  board.write_file("screenrc", "startup_message off\n");
  PtyOptions options;
  options.program = "/usr/bin/screen";
  options.args = {"-S", "plixen-" + std::to_string(::getpid()), "-c", board.path("screenrc"),
                  PLIXEN_BINARY};
  options.light_background = true;
  auto screen = start(board, {{"SCREENDIR", sockets}}, options);
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List")) << screen->row_text(1);
  screen->settle(300);
  int white = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      const SeenCell cell = screen->cell(row, col);
      if ((cell.background != 0 || cell.default_background) && ++white <= 5) {
        ADD_FAILURE() << "cell " << row << "," << col << " '" << cell.glyph << "' shows background "
                      << cell.background
                      << (cell.default_background ? " (the terminal's own)" : "");
      }
    }
  }
  EXPECT_EQ(screen->row_text(3).substr(0, 15), "Conference 0001");
  EXPECT_EQ(screen->cell(3, 36).foreground, 10);  // the QWK number's digit
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// A terminal that cannot move its cursor gets the plain lines a file gets,
// and the keys still come from its keyboard.
TEST_F(TerminalTest, DumbTerminalGetsPlainLinesWithoutEscapes) {
  auto screen = start(board, {{"TERM", "dumb"}});
  const auto shows = [&](const std::string& text) {
    return screen->wait_until([&] { return screen->raw_output().find(text) != std::string::npos; });
  };
  ASSERT_TRUE(screen->wait_for_raw_mode());
  ASSERT_TRUE(shows(top_prompt));
  screen->send("\r");
  ASSERT_TRUE(shows(page_prompt));
  screen->send("\r");
  ASSERT_TRUE(shows(end_prompt));
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
  const std::string& out = screen->raw_output();
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << "an escape byte on a dumb terminal";
  // The pty's line discipline makes each line end's LF a CR LF.
  std::string lines;
  for (const char c : out) {
    if (c != '\r') lines += c;
  }
  std::string want;
  for (const char c : expected_enter_through(conferences)) {
    if (c != '\r') want += c;
  }
  EXPECT_EQ(lines, want);
}

// A name's bytes would command a terminal that reads them as its own: set
// its title or its clipboard, or be a CSI on an 8-bit one. A terminal that
// cannot move its cursor gets the lines and columns a file gets, with each
// byte as the glyph the screen would show.
TEST(DumbTerminalTest, NamesGoOutAsTheirGlyphsNeverAsTheirBytes) {
  struct Name {
    std::string pc;
    std::string utf8;   // as shown in a UTF-8 locale
    std::string ascii;  // in the C locale
  };
  const std::vector<Name> names = {
      // Code 7 rings the bell, on the screen too.
      {"Title \x1b]0;pwned\x07", "Title ←]0;pwned\a", "Title ?]0;pwned\a"},
      {"Clip \x1b]52;c;aGk=\x07 end", "Clip ←]52;c;aGk=\a end", "Clip ?]52;c;aGk=\a end"},
      {"Csi \x9b"
       "2J \x1b[31m red",
       "Csi ¢2J ←[31m red", "Csi ?2J ?[31m red"},
      {"Tab\tstop", "Tab     stop", "Tab     stop"},
      // A tab at a stop goes on to the next one.
      {"\tLeads", "        Leads", "        Leads"},
      {"Stop at\t\tx", "Stop at         x", "Stop at         x"},
  };
  Board board;
  std::vector<Conference> conferences = numbered_conferences(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) conferences[i].long_name = names[i].pc;
  board.write_board(conferences);

  for (const bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8" : "C locale");
    auto screen = start(board, {{"TERM", "dumb"}, {"LANG", utf8 ? "C.UTF-8" : "C"}});
    ASSERT_TRUE(screen->wait_until(
        [&] { return screen->raw_output().find(end_prompt) != std::string::npos; }));
    screen->send("\x1b");
    EXPECT_EQ(screen->wait_exit(), 0);

    std::string want = expected_enter_through(conferences);
    for (const Name& name : names) {
      const std::size_t at = want.find(name.pc);
      ASSERT_NE(at, std::string::npos);
      want.replace(at, name.pc.size(), utf8 ? name.utf8 : name.ascii);
    }
    std::string lines;
    for (const char c : screen->raw_output()) {
      if (c != '\r') lines += c;
    }
    std::string want_lines;
    for (const char c : want) {
      if (c != '\r') want_lines += c;
    }
    EXPECT_EQ(lines, want_lines);
  }
}

TEST_F(TerminalTest, TerminalWithoutColourGetsNoColourSequence) {
  auto screen = start(board, {{"TERM", "vt100"}});
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  EXPECT_EQ(screen->row_text(3).substr(0, 15), "Conference 0001");
  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
  EXPECT_FALSE(screen->cell(24, 25).blink) << "monochrome, as with /M";
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
  expect_no_colour_parameter(screen->raw_output());
}

// NO_COLOR: the terminal's own colours (here black on white), nothing set.
TEST_F(TerminalTest, NoColorSendsNoColourParameter) {
  PtyOptions options;
  options.light_background = true;
  auto screen = start(board, {{"NO_COLOR", "1"}}, options);
  ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
  const std::vector<std::pair<int, int>> places = {{1, 1},  {3, 1},  {3, 34},
                                                   {3, 70}, {24, 1}, {25, 80}};
  for (const auto& [row, col] : places) {
    const SeenCell cell = screen->cell(row, col);
    EXPECT_TRUE(cell.default_background) << row << "," << col;
    EXPECT_EQ(cell.foreground, 0) << row << "," << col << ": the terminal's own foreground";
  }
  screen->send("\r\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
  expect_no_colour_parameter(screen->raw_output());
}

// A TERM that terminfo does not know gets what an xterm gets, byte for byte.
TEST_F(TerminalTest, UnknownTerminalTypeGetsXtermOutput) {
  std::string outputs[2];
  const char* types[2] = {"xterm-256color", "no-such-terminal-type"};
  for (int i = 0; i < 2; ++i) {
    auto screen = start(board, {{"TERM", types[i]}});
    ASSERT_TRUE(screen->wait_for_text(24, "Top Of List"));
    screen->send("\r");
    ASSERT_TRUE(screen->wait_for_text(24, "Any key to continue or"));
    screen->send("\r");
    ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
    screen->send("\x1b");
    EXPECT_EQ(screen->wait_exit(), 0);
    outputs[i] = screen->raw_output();
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// On a terminal of 60x20 the rows that hold the cursor show: at a prompt,
// PC rows 5 to 24, the prompt on the last line.
TEST_F(TerminalTest, SmallTerminalShowsThePrompt) {
  PtyOptions options;
  options.rows = 20;
  options.cols = 60;
  auto screen = start(board, {}, options);
  ASSERT_TRUE(screen->wait_for_text(20, "Top Of List: Any key to continue"));
  EXPECT_EQ(screen->row_text(1), padded(expected_row(conferences[2]).substr(0, 60), 60));
  EXPECT_EQ(screen->row_text(18), padded(expected_row(conferences[19]).substr(0, 60), 60));
  EXPECT_EQ(screen->cursor_row(), 20);
  screen->send("\r");
  ASSERT_TRUE(screen->wait_for_text(20, "Any key to continue or PgUp"));
  EXPECT_EQ(screen->row_text(1).substr(0, 15), "Conference 0023");

  // Grown to full size: the whole screen, from the header down.
  screen->resize(25, 80);
  ASSERT_TRUE(screen->wait_for_text(1, "Long Name"));
  EXPECT_TRUE(screen->wait_for_text(24, "Any key to continue or PgUp"));
  // Shrunk again: back to the prompt's window.
  screen->resize(20, 60);
  ASSERT_TRUE(screen->wait_for_text(20, "Any key to continue or PgUp"));
  EXPECT_EQ(screen->row_text(1).substr(0, 15), "Conference 0023");
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// ---------------------------------------------------------------------------
// An 8-bit terminal in the C locale and in ISO-8859-1.

// Names with box drawing, accents and a character Latin-1 lacks (pi), as
// PC bytes, and as an 8-bit terminal shows them: box drawing from its
// line-drawing set (double lines as single ones), accents where the
// character set has them, '?' for the rest.
struct Name {
  std::string pc;
  std::string latin1;  // as shown, UTF-8
  std::string ascii;
};

const std::vector<Name> names = {
    {"\xC9\xCD\xCD Caf\x82 \x84rger \xCD\xCD\xBB", "┌── Café ärger ──┐", "┌── Caf? ?rger ──┐"},
    {"\xDA\xC4 Stra\xE1"
     "e \xC4\xBF",
     "┌─ Straße ─┐", "┌─ Stra?e ─┐"},
    {"M\x94ller \xB3 Gr\x81n \xE3 \xB1\xDC", "Möller │ Grün ? ▒#", "M?ller │ Gr?n ? ▒#"},
    {"\xC3\xC5\xB4 \xC8\xCA\xBC \x9A\x8E\x99", "├┼┤ └┴┘ ÜÄÖ", "├┼┤ └┴┘ ???"},
};

std::size_t cells_of(const std::string& utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

std::string padded_cells(const std::string& utf8, std::size_t width) {
  return utf8 + std::string(width - cells_of(utf8), ' ');
}

class EightBitTerminalTest : public ::testing::Test {
 protected:
  // An ISO-8859-1 locale made for the tests, in a folder of their own that
  // LOCPATH points at: nothing is installed on the system.
  static void SetUpTestSuite() {
    locales = new ScratchDir;
    const std::string command = "localedef -i en_US -f ISO-8859-1 '" +
                                locales->path("en_US.ISO-8859-1") + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    latin1_made =
        status != -1 && ::access(locales->path("en_US.ISO-8859-1/LC_CTYPE").c_str(), R_OK) == 0;
    const std::string big5 = "localedef -i zh_HK -f BIG5-HKSCS '" +
                             locales->path("zh_HK.BIG5-HKSCS") + "' >/dev/null 2>&1";
    big5_made = std::system(big5.c_str()) != -1 &&
                ::access(locales->path("zh_HK.BIG5-HKSCS/LC_CTYPE").c_str(), R_OK) == 0;
  }
  static void TearDownTestSuite() {
    delete locales;
    locales = nullptr;
  }
  void SetUp() override {
    for (std::size_t i = 0; i < names.size(); ++i) {
      Conference c;
      c.long_name = names[i].pc;
      c.file_name = "BOX" + std::to_string(i);
      c.qwk_number = static_cast<std::int16_t>(100 + i);
      c.conf_type = 'E';
      c.handle_kind = static_cast<std::int16_t>(i % 3);
      c.net_flag = static_cast<std::int16_t>(i % 2);
      conferences.push_back(c);
    }
    board.write_board(conferences);
  }

  // Lists the board on an 8-bit terminal and checks every row, column for
  // column, and that no C1 byte was sent.
  void expect_listing(const Env& env, bool latin1) {
    PtyOptions options;
    options.eight_bit = true;
    auto screen = start(board, env, options);
    ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
    screen->settle();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string shown = latin1 ? names[i].latin1 : names[i].ascii;
      const std::string rest = expected_row(conferences[i]).substr(32);
      const std::string want = padded_cells(shown, 32) + rest + std::string(11, ' ');
      EXPECT_EQ(screen->row_text(3 + static_cast<int>(i)), want) << "row " << 3 + i;
    }
    screen->send("\x1b");
    EXPECT_EQ(screen->wait_exit(), 0);
    const std::string& out = screen->raw_output();
    for (std::size_t at = 0; at < out.size(); ++at) {
      const auto byte = static_cast<unsigned char>(out[at]);
      ASSERT_FALSE(byte >= 0x80 && byte <= 0x9F) << "byte " << int(byte) << " at " << at;
      if (!latin1) {
        ASSERT_LT(byte, 0x80) << "a byte beyond ASCII in the C locale, at " << at;
      }
    }
  }

  static ScratchDir* locales;
  static bool latin1_made;
  static bool big5_made;
  Board board;
  std::vector<Conference> conferences;
};

constexpr const char* no_latin1 =
    "localedef could not make en_US.ISO-8859-1 (is the locales package there?)";

ScratchDir* EightBitTerminalTest::locales = nullptr;
bool EightBitTerminalTest::latin1_made = false;
bool EightBitTerminalTest::big5_made = false;

TEST_F(EightBitTerminalTest, CLocaleOnAnXterm) { expect_listing({{"LANG", "C"}}, false); }

TEST_F(EightBitTerminalTest, CLocaleInsideScreensEntry) {
  expect_listing({{"LANG", "C"}, {"TERM", "screen"}}, false);
}

TEST_F(EightBitTerminalTest, Latin1Locale) {
  if (!latin1_made) GTEST_SKIP() << no_latin1;
  expect_listing({{"LOCPATH", locales->dir()}, {"LANG", "en_US.ISO-8859-1"}}, true);
}

TEST_F(EightBitTerminalTest, Latin1LocaleInsideScreensEntry) {
  if (!latin1_made) GTEST_SKIP() << no_latin1;
  expect_listing({{"LOCPATH", locales->dir()}, {"LC_ALL", "en_US.ISO-8859-1"}, {"TERM", "screen"}},
                 true);
}

// A terminal in a legacy multibyte character set may draw a character of
// two bytes two columns wide where the C library calls it narrow (Greek
// and accented letters in Big5): only characters of one byte are sent,
// which there is ASCII, so the rows stay as in the C locale.
TEST_F(EightBitTerminalTest, Big5LocaleKeepsEveryRowInItsColumns) {
  if (!big5_made) GTEST_SKIP() << "localedef could not make zh_HK.BIG5-HKSCS";
  expect_listing({{"LOCPATH", locales->dir()}, {"LANG", "zh_HK.BIG5-HKSCS"}}, false);
}

// A character set that does not keep ASCII as it is, named but not
// installed, would turn the listing's own letters into other bytes (or
// into '?'): such a locale counts as plain ASCII.
TEST_F(EightBitTerminalTest, ACharacterSetThatIsNotAsciiCountsAsAscii) {
  for (const char* lang : {"xx.UTF-16", "xx.UCS-4", "xx.UTF-32", "xx.EBCDIC-US"}) {
    SCOPED_TRACE(lang);
    expect_listing({{"LANG", lang}}, false);
  }
}

// Standard output redirected: the raw bytes, whatever the locale.
TEST_F(EightBitTerminalTest, RedirectedOutputKeepsTheRawBytes) {
  RunOptions options;
  options.dir = board.dir();
  options.input = "\x1b";
  options.env = {{"LANG", "C"}};
  const RunResult result = run_redirected(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expected_enter_through(conferences));
}

// ---------------------------------------------------------------------------
// The PC's box-drawing codes in a terminal's line-drawing set.

// The VT100's line-drawing letters, from its chart: the lines each one
// draws from the middle of its cell (Up, Down, Left, Right) and what the
// terminal shows. Double lines have no letters of their own: they are
// drawn as the single ones. The shade is the checkerboard; the solid
// block is the letter '0' of the terminfo line-drawing names.
struct Vt100Letter {
  char letter;
  const char* lines;
  const char* shown;
};
constexpr Vt100Letter vt100_chart[] = {
    {'j', "UL", "┘"},        {'k', "DL", "┐"},  {'l', "DR", "┌"},  {'m', "UR", "└"},
    {'n', "UDLR", "┼"},      {'q', "LR", "─"},  {'t', "UDR", "├"}, {'u', "UDL", "┤"},
    {'v', "ULR", "┴"},       {'w', "DLR", "┬"}, {'x', "UD", "│"},  {'a', "shade", "▒"},
    {'0', "block", nullptr},
};

// The 48 codes from 0xB0 on, from the PC character chart: the lines of
// each (single and double alike), or what else it is. The half blocks have
// no letter in the chart.
constexpr const char* pc_box_codes[48] = {
    "shade", "shade", "shade", "UD",    "UDL",  "UDL",  "UDL",  "DL",    // B0 ░▒▓│┤╡╢╖
    "DL",    "UDL",   "UD",    "DL",    "UL",   "UL",   "UL",   "DL",    // B8 ╕╣║╗╝╜╛┐
    "UR",    "ULR",   "DLR",   "UDR",   "LR",   "UDLR", "UDR",  "UDR",   // C0 └┴┬├─┼╞╟
    "UR",    "DR",    "ULR",   "DLR",   "UDR",  "LR",   "UDLR", "ULR",   // C8 ╚╔╩╦╠═╬╧
    "ULR",   "DLR",   "DLR",   "UR",    "UR",   "DR",   "DR",   "UDLR",  // D0 ╨╤╥╙╘╒╓╫
    "UDLR",  "UL",    "DR",    "block", "half", "half", "half", "half",  // D8 ╪┘┌█▄▌▐▀
};

const Vt100Letter* chart_letter(const char* what) {
  for (const Vt100Letter& l : vt100_chart) {
    if (std::string(l.lines) == what) return &l;
  }
  return nullptr;
}

// The letters the terminal was sent inside its line-drawing set, in order:
// the shift in and out are ESC ( 0 and ESC ( B, or SO and SI with the set
// made G1 by ESC ) 0; other escape sequences are passed over. Only bytes
// the set redraws count (0x5F to 0x7E, and '0'): a blank or a '#' looks
// the same inside it as outside.
std::string sent_in_line_drawing(const std::string& out) {
  std::string letters;
  bool on = false;
  for (std::size_t at = 0; at < out.size(); ++at) {
    const char c = out[at];
    if (c == '\x0e' || c == '\x0f') {
      on = c == '\x0e';
    } else if (c == '\x1b' && at + 1 < out.size()) {
      const char kind = out[++at];
      if (kind == '[') {
        while (at + 1 < out.size() && (out[at + 1] < 0x40 || out[at + 1] > 0x7e)) ++at;
        ++at;
      } else if ((kind == '(' || kind == ')') && at + 1 < out.size()) {
        const char set = out[++at];
        if (kind == '(') on = set == '0';
      }
    } else if (on && ((c >= 0x5f && c <= 0x7e) || c == '0')) {
      letters += c;
    }
  }
  return letters;
}

// Every one of the 48 codes on a terminal with a line-drawing set, in the
// C locale (ASCII, so nothing but the set can draw them): each goes out as
// the chart's letter for its lines, inside the set, and the halves, and
// the block where the terminal's set has none, as plain characters. On the
// xterm the cells read back show the chart's drawings.
TEST(LineDrawingTest, EveryBoxCodeIsTheVt100LetterOfItsLines) {
  std::vector<Conference> conferences(2);
  for (int code = 0xB0; code < 0xE0; ++code) {
    conferences[code < 0xD0 ? 0 : 1].long_name += static_cast<char>(code);
  }
  conferences[0].file_name = "BOXES1";
  conferences[1].file_name = "BOXES2";
  Board board;
  board.write_board(conferences);
  const struct {
    const char* term;
    bool has_block;  // its acsc has '0'
  } terminals[] = {{"xterm-256color", false}, {"linux", true}};
  for (const auto& t : terminals) {
    SCOPED_TRACE(t.term);
    std::string expected;
    std::vector<std::string> shown;
    for (const char* what : pc_box_codes) {
      const Vt100Letter* l = chart_letter(what);
      if (l != nullptr && (l->letter != '0' || t.has_block)) {
        expected += l->letter;
      }
      shown.push_back(l != nullptr && l->shown != nullptr ? l->shown : "");
    }
    auto screen = start(board, {{"TERM", t.term}, {"LANG", "C"}});
    ASSERT_TRUE(screen->wait_for_text(24, "End of file"));
    screen->settle();
    EXPECT_EQ(sent_in_line_drawing(screen->raw_output()), expected);
    if (std::string(t.term) == "xterm-256color") {
      for (int i = 0; i < 48; ++i) {
        if (shown[static_cast<std::size_t>(i)].empty()) continue;
        EXPECT_EQ(screen->cell(3 + i / 32, 1 + i % 32).glyph, shown[static_cast<std::size_t>(i)])
            << "code " << std::hex << 0xB0 + i;
      }
    }
    screen->send("\x1b");
    EXPECT_EQ(screen->wait_exit(), 0);
  }
}

// ---------------------------------------------------------------------------
// Line ends and cursor moves a terminal may not have.

// A terminal that cannot move its cursor gets plain lines; code 28 (a move
// right) over a fresh line is a blank, so the columns after it stay where
// they are, and the byte itself never goes out.
TEST(PlainLinesTerminalTest, CodeTwentyEightKeepsTheColumnsAfterIt) {
  std::vector<Conference> conferences = numbered_conferences(3);
  conferences[1].long_name = "Left\x1cRight";
  Board board;
  board.write_board(conferences);
  auto screen = start(board, {{"TERM", "dumb"}});
  ASSERT_TRUE(screen->wait_until(
      [&] { return screen->raw_output().find("End of file") != std::string::npos; }));
  screen->settle();
  std::string row = expected_row(conferences[1]);
  row[4] = ' ';
  bool found = false;
  for (int r = 1; r <= 25; ++r) {
    if (screen->row_text(r).starts_with("Left")) {
      found = true;
      EXPECT_EQ(screen->row_text(r), padded(row));
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(screen->raw_output().find('\x1c'), std::string::npos);
  screen->send("\x1b");
  EXPECT_EQ(screen->wait_exit(), 0);
}

// With `stty ocrnl` the line discipline turns every carriage return into a
// line feed: a screen drawn with carriage returns would land on the wrong
// rows. Each page and the banner still stand where they belong.
TEST(LineDisciplineTest, CarriageReturnsTurnedIntoLineFeedsLeaveTheScreenRight) {
  const std::vector<Conference> conferences = numbered_conferences(45);
  Board board;
  board.write_board(conferences);
  PtyOptions options;
  options.dir = board.dir();
  options.program = "/bin/sh";
  options.args = {"-c", "stty ocrnl && exec \"$0\"", PLIXEN_BINARY};
  PtyScreen screen(options);
  ASSERT_TRUE(screen.wait_for_text(24, "Top Of List"));
  screen.settle();
  EXPECT_EQ(screen.row_text(1), padded(header));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(screen.row_text(3 + i),
              padded(expected_row(conferences[static_cast<std::size_t>(i)])));
  }
  screen.send("\r");
  ASSERT_TRUE(screen.wait_for_text(3, "Conference 0021"));
  screen.settle();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(screen.row_text(3 + i),
              padded(expected_row(conferences[static_cast<std::size_t>(20 + i)])));
  }
  screen.send("\x1b");
  EXPECT_EQ(screen.wait_exit(), 0);
  screen.settle(50);
  EXPECT_EQ(screen.row_text(1).substr(0, 13), "PLIXEN v5.52a");
  EXPECT_EQ(screen.cursor_col(), 1);
}

}  // namespace
}  // namespace plixen::test
