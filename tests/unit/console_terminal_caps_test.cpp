/*
 * Checks what a terminal type's name turns into: whether the cursor can be addressed, how erases
 * take colour, how many colours there are and which strings and bytes draw lines. One table of
 * expectations runs against the system's terminfo database. A fixture compiles entries of its own
 * with tic and points TERMINFO at them, for cases the usual entries do not cover. The padding
 * filter is also called directly on short strings.
 */
#include "console/terminal_caps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/files.h"

namespace plixen {
namespace {

// Rows fill this by position, so a field added anywhere but at the end shifts the values in every
// row.
struct Expected {
  const char* term;
  bool cursor_addressing;
  bool bce;
  bool colour;
  // Empty where the entry has none. In the screen row it loads line drawing into G1, which 0x0e
  // then shifts in; xterm's "on" string loads the set into G0 itself and needs no such step.
  const char* enable;
  const char* on;
  const char* off;
  char horizontal;  // what 'q' shows as inside the set, 0 for none
  bool wrap_waits;  // am and xenl
};

// googletest finds this by argument-dependent lookup when it prints a parameter. The null check
// matters because streaming a null char pointer is undefined.
void PrintTo(const Expected& e, std::ostream* os) {
  *os << (e.term == nullptr ? "(unset)" : e.term);
}

// Entries of the terminfo database every Debian system has.
class SystemEntriesTest : public ::testing::TestWithParam<Expected> {};

TEST_P(SystemEntriesTest, AreReadAsTheirEntriesSay) {
  const Expected& e = GetParam();
  const TerminalCapabilities caps = terminfo_capabilities(e.term, STDOUT_FILENO);
  EXPECT_EQ(caps.cursor_addressing, e.cursor_addressing);
  EXPECT_EQ(caps.background_colour_erase, e.bce);
  EXPECT_EQ(caps.has_colour(), e.colour);
  EXPECT_EQ(caps.line_drawing_enable, e.enable);
  EXPECT_EQ(caps.line_drawing_on, e.on);
  EXPECT_EQ(caps.line_drawing_off, e.off);
  EXPECT_EQ(caps.line_drawing_byte('q'), e.horizontal);
  EXPECT_EQ(caps.wrap_waits(), e.wrap_waits);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, SystemEntriesTest,
    ::testing::Values(
        Expected{"xterm-256color", true, true, true, "", "\x1b(0", "\x1b(B", 'q', true},
        Expected{"screen", true, false, true, "\x1b(B\x1b)0", "\x0e", "\x0f", 'q', true},
        Expected{"vt100", true, false, false, "\x1b(B\x1b)0", "\x0e", "\x0f", 'q', true},
        // vt220's smacs and rmacs carry padding ("$<2>").
        Expected{"vt220", true, false, false, "\x1b)0", "\x1b(0", "\x1b(B", 'q', true},
        // am without xenl: the cursor wraps at once.
        Expected{"dumb", false, false, false, "", "", "", 0, false},
        Expected{"ansi", true, false, true, "", "\x1b[11m", "\x1b[10m", '\xc4', false},
        // No type, or one terminfo does not know: an xterm.
        Expected{nullptr, true, true, true, "", "\x1b(0", "\x1b(B", 'q', true},
        Expected{"", true, true, true, "", "\x1b(0", "\x1b(B", 'q', true},
        Expected{"no-such-terminal-type", true, true, true, "", "\x1b(0", "\x1b(B", 'q', true}),
    [](const ::testing::TestParamInfo<Expected>& info) {
      // Test names must be unique, not empty and free of punctuation: "xterm-256color" becomes
      // "xterm_256color". Two types that differ only in punctuation would clash.
      std::string name = info.param.term == nullptr ? "unset" : info.param.term;
      if (name.empty()) name = "empty";
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(TerminalCapabilitiesTest, XtermColoursCount256) {
  EXPECT_EQ(terminfo_capabilities("xterm-256color", STDOUT_FILENO).colours, 256);
  EXPECT_EQ(terminfo_capabilities("screen", STDOUT_FILENO).colours, 8);
  EXPECT_EQ(xterm_capabilities().colours, 256);
}

// Entries made for the test and compiled with tic into a folder of its own,
// which TERMINFO points at while the test runs.
class OwnEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string source = folder_.path("entries.src");
    // tic needs the leading tab on continuation lines. The doubled backslashes leave \E and octal
    // codes for tic to decode: q\304 pairs 'q' with byte 0xC4.
    folder_.write_file("entries.src",
                       "plixen-printing|a printing terminal,\n\thc, cols#132,\n"
                       "plixen-odd|padding and line drawing bytes no terminal is sent,\n"
                       "\tbce, colors#16, cup=\\E[%i%p1%d;%p2%dH,\n"
                       "\tsmacs=\\E[11m$<2*>, rmacs=\\E[10m$<3/>,\n"
                       "\tacsc=q\\304x\\263}\\234+\\020j\\177,\n"
                       "plixen-noset|a line drawing table but no switches,\n"
                       "\tcup=\\E[%i%p1%d;%p2%dH, acsc=qqxx,\n");
    const std::string command = "tic -o '" + folder_.dir() + "' '" + source + "' 2>&1";
    // A failed compile stops here, before the environment is changed, and the test body does not
    // run.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const char* old = std::getenv("TERMINFO");
    had_terminfo_ = old != nullptr;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (had_terminfo_) old_terminfo_ = old;
    setenv("TERMINFO", folder_.dir().c_str(), 1);
  }
  void TearDown() override {
    if (had_terminfo_) {
      setenv("TERMINFO", old_terminfo_.c_str(), 1);
    } else {
      unsetenv("TERMINFO");
    }
  }
  test::ScratchDir folder_;
  // Tells an unset TERMINFO from one set to an empty string, since old_terminfo_ is empty in both
  // cases.
  bool had_terminfo_ = false;
  std::string old_terminfo_;
};

TEST_F(OwnEntriesTest, PrintingTerminalGetsPlainLines) {
  const TerminalCapabilities caps = terminfo_capabilities("plixen-printing", STDOUT_FILENO);
  EXPECT_FALSE(caps.cursor_addressing);
}

// The entry's "\E[11m$<2*>" must come back as "\x1b[11m" alone. Octal 234, 020 and 177 are 0x9C,
// 0x10 and 0x7F, which a terminal could act on instead of drawing, so they give 0 just like a
// letter the table lacks.
TEST_F(OwnEntriesTest, PaddingTakenOutAndControlBytesLeftOutOfTheSet) {
  const TerminalCapabilities caps = terminfo_capabilities("plixen-odd", STDOUT_FILENO);
  EXPECT_TRUE(caps.cursor_addressing);
  EXPECT_TRUE(caps.background_colour_erase);
  EXPECT_EQ(caps.colours, 16);
  EXPECT_EQ(caps.line_drawing_on, "\x1b[11m");
  EXPECT_EQ(caps.line_drawing_off, "\x1b[10m");
  EXPECT_EQ(caps.line_drawing_byte('q'), '\xc4');
  EXPECT_EQ(caps.line_drawing_byte('x'), '\xb3');
  EXPECT_EQ(caps.line_drawing_byte('}'), 0) << "0x9C is a C1 code";
  EXPECT_EQ(caps.line_drawing_byte('+'), 0) << "0x10 is a control code";
  EXPECT_EQ(caps.line_drawing_byte('j'), 0) << "0x7F is a control code";
  EXPECT_EQ(caps.line_drawing_byte('l'), 0) << "not in the table";
  // The entry does not list am, so no wrap can be pending either.
  EXPECT_FALSE(caps.automatic_margins);
  EXPECT_FALSE(caps.wrap_waits());
}

// The entry pairs 'q' with itself, but without smacs and rmacs nothing could select the set, and a
// plain letter q would show in place of a line.
TEST_F(OwnEntriesTest, ATableWithoutSwitchesGivesNoSet) {
  const TerminalCapabilities caps = terminfo_capabilities("plixen-noset", STDOUT_FILENO);
  EXPECT_TRUE(caps.line_drawing_on.empty());
  EXPECT_EQ(caps.line_drawing_byte('q'), 0);
  EXPECT_FALSE(caps.has_colour());
}

TEST(TerminalCapabilitiesTest, PaddingForms) {
  EXPECT_EQ(without_padding("\x1b(0$<2>"), "\x1b(0");
  EXPECT_EQ(without_padding("$<5*/>\x0e"), "\x0e");
  EXPECT_EQ(without_padding("a$<b"), "a$<b") << "an unclosed delay is text";
  EXPECT_EQ(without_padding("$x"), "$x");
  // tigetstr returns null for a capability the entry lacks, so null has to read as an empty
  // string.
  EXPECT_EQ(without_padding(nullptr), "");
}

}  // namespace
}  // namespace plixen
