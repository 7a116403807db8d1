#include "console/glyph_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <string>

namespace plixen {
namespace {

TerminalCapabilities without_line_drawing() {
  TerminalCapabilities caps = xterm_capabilities();
  caps.line_drawing_on.clear();
  caps.line_drawing_off.clear();
  caps.line_drawing = {};
  return caps;
}

TEST(GlyphTableTest, Utf8IsThePcGlyphOfEveryCode) {
  const GlyphTable table;
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = table[static_cast<std::uint8_t>(code)];
    EXPECT_EQ(glyph.text(), cp437_glyph(static_cast<std::uint8_t>(code))) << code;
    EXPECT_FALSE(glyph.line_drawing) << code;
  }
  EXPECT_FALSE(table.uses_line_drawing());
}

struct Case {
  int code;
  std::string bytes;
  bool line_drawing;
};

void expect_glyphs(const GlyphTable& table, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Glyph& glyph = table[static_cast<std::uint8_t>(c.code)];
    EXPECT_EQ(glyph.text(), c.bytes) << "code " << c.code;
    EXPECT_EQ(glyph.line_drawing, c.line_drawing) << "code " << c.code;
  }
}

// Nothing in any table is a control code, C1 included, and everything is
// one byte or a character of the set: a row keeps its columns.
void expect_no_control_bytes(const GlyphTable& table) {
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = table[static_cast<std::uint8_t>(code)];
    ASSERT_GE(glyph.size, 1) << code;
    for (const char byte : glyph.text()) {
      const auto b = static_cast<unsigned char>(byte);
      EXPECT_FALSE(b < 0x20 || b == 0x7f || (b >= 0x80 && b <= 0x9f))
          << "code " << code << " byte " << int(b);
    }
  }
}

TEST(GlyphTableTest, Latin1WithTheXtermLineDrawingSet) {
  const GlyphTable table("ISO-8859-1", xterm_capabilities());
  expect_glyphs(table, {
                           {0, " ", false},       {'A', "A", false},
                           {0x82, "\xe9", false},  // e acute
                           {0x99, "\xd6", false},  // O diaeresis
                           {0xe1, "\xdf", false},  // sharp s
                           {0x14, "\xb6", false},  // pilcrow
                           {0xff, "\xa0", false},  // no-break space
                           {0xc4, "q", true},      // light horizontal
                           {0xcd, "q", true},      // double horizontal, as a single one
                           {0xba, "x", true},      // double vertical
                           {0xc9, "l", true},      // double down and right
                           {0xbc, "j", true},     {0xce, "n", true},
                           {0xb1, "a", true},   // medium shade: the checkerboard
                           {0xdb, "#", false},  // full block: not in this set
                           {0xdf, "#", false},  // upper half block
                           {0x01, "?", false},  // smiling face
                           {0x7f, "?", false},  // house
                           {0xe3, "?", false},  // pi
                       });
  EXPECT_TRUE(table.uses_line_drawing());
  expect_no_control_bytes(table);
}

TEST(GlyphTableTest, AsciiWithoutALineDrawingSetGetsStandIns) {
  const GlyphTable table("ANSI_X3.4-1968", without_line_drawing());
  expect_glyphs(table, {
                           {'~', "~", false},
                           {0xc4, "-", false},
                           {0xcd, "-", false},
                           {0xb3, "|", false},
                           {0xba, "|", false},
                           {0xda, "+", false},
                           {0xc5, "+", false},
                           {0xb0, "#", false},
                           {0xdb, "#", false},
                           {0x82, "?", false},
                           {0xff, "?", false},
                       });
  EXPECT_FALSE(table.uses_line_drawing());
  expect_no_control_bytes(table);
}

TEST(GlyphTableTest, TheSetsOwnBlockIsUsedWhereItHasOne) {
  TerminalCapabilities caps = xterm_capabilities();
  caps.line_drawing['0'] = '0';
  const GlyphTable table("ANSI_X3.4-1968", caps);
  expect_glyphs(table, {{0xdb, "0", true}, {0xdc, "#", false}});
}

// KOI8-R has box-drawing characters, some of them at 0x80 to 0x9F, which an
// 8-bit terminal takes for C1 controls: those come from the line-drawing
// set instead; the ones above 0x9F are the set's own.
TEST(GlyphTableTest, CharactersAtC1CodesAreNeverSent) {
  const GlyphTable table("KOI8-R", xterm_capabilities());
  expect_glyphs(
      table, {{0xc4, "q", true}, {0xb3, "x", true}, {0xcd, "\xa0", false}, {0xba, "\xa1", false}});
  expect_no_control_bytes(table);
}

// In the C locale no multibyte sequence reads as a character, so a
// multibyte character set's box drawing (wide in East Asian locales) is
// not trusted to take one column.
TEST(GlyphTableTest, MultibyteCharactersNeedTheLocaleToCallThemNarrow) {
  ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  const GlyphTable table("EUC-JP", xterm_capabilities());
  expect_glyphs(table, {{'A', "A", false}, {0xc4, "q", true}, {0x82, "?", false}});
}

TEST(GlyphTableTest, UnknownCharacterSetKeepsAscii) {
  const GlyphTable table("NO-SUCH-CHARACTER-SET", without_line_drawing());
  expect_glyphs(table,
                {{'A', "A", false}, {' ', " ", false}, {0xc4, "-", false}, {0x82, "?", false}});
}

TEST(GlyphTableTest, Utf8Names) {
  for (const char* name : {"UTF-8", "utf-8", "utf8", "UTF8"})
    EXPECT_TRUE(is_utf8_codeset(name)) << name;
  for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", ""}) {
    EXPECT_FALSE(is_utf8_codeset(name)) << name;
  }
}

// The locale comes from the environment; the program's own stays as it was.
class LocaleFromEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(LocaleFromEnvironmentTest, CharacterSetOfTheLocale) {
  const GlyphTable latin1("ISO-8859-1", xterm_capabilities());
  const GlyphTable ascii("ANSI_X3.4-1968", xterm_capabilities());
  struct Setting {
    const char* variable;
    const char* value;
    const GlyphTable* want;  // null: UTF-8
  };
  const Setting settings[] = {
      {"LANG", "C.UTF-8", nullptr},
      {"LANG", "C", &ascii},
      {nullptr, nullptr, &ascii},  // nothing set: the C locale
      // Named but not installed here: the character set in the name counts.
      {"LANG", "xx_YY.UTF-8", nullptr},
      {"LC_CTYPE", "xx_YY.ISO-8859-1@euro", &latin1},
      {"LC_ALL", "xx_YY", &ascii},
  };
  for (const Setting& s : settings) {
    if (s.variable != nullptr) setenv(s.variable, s.value, 1);
    const GlyphTable table = glyphs_for_locale(xterm_capabilities());
    const GlyphTable utf8;
    const GlyphTable& want = s.want != nullptr ? *s.want : utf8;
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      ASSERT_EQ(table[c].text(), want[c].text())
          << (s.value ? s.value : "(unset)") << " code " << code;
    }
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    if (s.variable != nullptr) unsetenv(s.variable);
  }
}

}  // namespace
}  // namespace plixen
