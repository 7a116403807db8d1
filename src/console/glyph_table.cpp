#include "console/glyph_table.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <optional>

namespace plixen {
namespace {

// Codes 0xB0 to 0xDF are the PC's shades, box-drawing characters and
// blocks. Each is shown by the VT100 line-drawing letter nearest in shape
// (double lines as single ones), or else by an ASCII character; 0: no
// letter comes near enough.
struct BoxShape {
  char letter;
  char stand_in;
};

constexpr int first_box_code = 0xB0;
constexpr std::array<BoxShape, 48> box_shapes = {{
    {'a', '#'},  // B0 light shade
    {'a', '#'},  // B1 medium shade
    {'a', '#'},  // B2 dark shade
    {'x', '|'},  // B3 vertical
    {'u', '+'},  // B4 vertical and left
    {'u', '+'},  // B5
    {'u', '+'},  // B6
    {'k', '+'},  // B7 down and left
    {'k', '+'},  // B8
    {'u', '+'},  // B9
    {'x', '|'},  // BA double vertical
    {'k', '+'},  // BB
    {'j', '+'},  // BC up and left
    {'j', '+'},  // BD
    {'j', '+'},  // BE
    {'k', '+'},  // BF down and left
    {'m', '+'},  // C0 up and right
    {'v', '+'},  // C1 up and horizontal
    {'w', '+'},  // C2 down and horizontal
    {'t', '+'},  // C3 vertical and right
    {'q', '-'},  // C4 horizontal
    {'n', '+'},  // C5 vertical and horizontal
    {'t', '+'},  // C6
    {'t', '+'},  // C7
    {'m', '+'},  // C8
    {'l', '+'},  // C9 down and right
    {'v', '+'},  // CA
    {'w', '+'},  // CB
    {'t', '+'},  // CC
    {'q', '-'},  // CD double horizontal
    {'n', '+'},  // CE
    {'v', '+'},  // CF
    {'v', '+'},  // D0
    {'w', '+'},  // D1
    {'w', '+'},  // D2
    {'m', '+'},  // D3
    {'m', '+'},  // D4
    {'l', '+'},  // D5
    {'l', '+'},  // D6
    {'n', '+'},  // D7
    {'n', '+'},  // D8
    {'j', '+'},  // D9 up and left
    {'l', '+'},  // DA down and right
    {'0', '#'},  // DB full block
    {0, '#'},    // DC lower half block
    {0, '#'},    // DD left half block
    {0, '#'},    // DE right half block
    {0, '#'},    // DF upper half block
}};

Glyph glyph_of(std::string_view bytes, bool line_drawing = false) {
  Glyph glyph;
  glyph.size = static_cast<std::uint8_t>(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    glyph.bytes[i] = bytes[i];
  }
  glyph.line_drawing = line_drawing;
  return glyph;
}

// A terminal in an 8-bit character set takes 0x80 to 0x9F as control codes
// (C1), and no control code is ever part of a glyph.
bool is_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte <= 0x9f);
}

// One character in one byte. A character of several bytes may be drawn two
// columns wide by a terminal in a legacy East Asian character set even
// where the C library calls it narrow (Greek in Big5), and would push the
// rest of a row aside; its stand-in keeps the row in place.
bool fits_one_column(std::string_view bytes) {
  return bytes.size() == 1 && !is_control(static_cast<unsigned char>(bytes[0]));
}

class Converter {
 public:
  explicit Converter(std::string_view codeset)
      : cd_(::iconv_open(std::string(codeset).c_str(), "UTF-8")) {}
  ~Converter() {
    if (usable()) {
      ::iconv_close(cd_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The character in the target set; nothing when it has none (no
  // approximations: those may not keep to one column).
  std::optional<std::string> convert(std::string_view utf8) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in_bytes[8] = {};
    char out_bytes[16] = {};
    utf8.copy(in_bytes, sizeof in_bytes);
    char* in = in_bytes;
    std::size_t in_left = utf8.size();
    char* out = out_bytes;
    std::size_t out_left = sizeof out_bytes;
    if (::iconv(cd_, &in, &in_left, &out, &out_left) != 0 || in_left != 0) {
      return std::nullopt;
    }
    // A character set with shift states ends in the initial one.
    if (::iconv(cd_, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    return std::string(out_bytes, sizeof out_bytes - out_left);
  }

 private:
  iconv_t cd_;
};

// Whether every printable ASCII character is its own single byte there.
bool keeps_ascii(Converter& converter) {
  if (!converter.usable()) {
    return false;
  }
  for (char c = 0x20; c < 0x7f; ++c) {
    const std::string ascii(1, c);
    if (converter.convert(ascii) != ascii) {
      return false;
    }
  }
  return true;
}

std::string codeset_in_name(const char* name) {
  const std::string_view text = name;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) {
    return "ANSI_X3.4-1968";  // the C locale's ASCII
  }
  const std::string_view rest = text.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

// The locale name the environment gives for character types, as
// setlocale looks for it.
const char* locale_name_from_environment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return "C";
}

// The codes whose glyph shows nothing: the empty cell, the space and the
// no-break space (255), wherever the character set has it.
bool shows_nothing(int code) { return code == 0 || code == ' ' || code == 0xFF; }

}  // namespace

GlyphTable::GlyphTable() {
  for (int code = 0; code < 256; ++code) {
    glyphs_[code] = glyph_of(cp437_glyph(static_cast<std::uint8_t>(code)));
    glyphs_[code].blank = shows_nothing(code);
  }
}

GlyphTable::GlyphTable(std::string_view codeset, const TerminalCapabilities& caps) {
  Converter wanted(codeset);
  // A character set that does not keep ASCII as it is (UTF-16, UCS-4,
  // EBCDIC) is not what any terminal here reads: in its bytes every letter,
  // the listing's own text too, would come out as rubbish. Plain ASCII is
  // the safe guess.
  Converter ascii("ANSI_X3.4-1968");
  Converter& converter = keeps_ascii(wanted) ? wanted : ascii;
  const bool line_drawing = caps.has_line_drawing();
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[code];
    if (code == 0) {
      glyph = glyph_of(" ");
      glyph.blank = true;
      continue;
    }
    if (converter.usable()) {
      const std::optional<std::string> bytes =
          converter.convert(cp437_glyph(static_cast<std::uint8_t>(code)));
      if (bytes && fits_one_column(*bytes)) {
        glyph = glyph_of(*bytes);
        glyph.blank = shows_nothing(code);
        continue;
      }
    } else if (code >= 0x20 && code < 0x7f) {
      glyph = glyph_of(std::string(1, static_cast<char>(code)));  // every character set has ASCII
      glyph.blank = shows_nothing(code);
      continue;
    }
    const int box = code - first_box_code;
    if (box >= 0 && box < static_cast<int>(box_shapes.size())) {
      const BoxShape shape = box_shapes[static_cast<std::size_t>(box)];
      const char shown =
          shape.letter != 0 && line_drawing ? caps.line_drawing_byte(shape.letter) : '\0';
      if (shown != '\0') {
        glyph = glyph_of(std::string(1, shown), true);
        uses_line_drawing_ = true;
      } else {
        glyph = glyph_of(std::string(1, shape.stand_in));
      }
      continue;
    }
    glyph = glyph_of("?");
  }
}

bool is_utf8_codeset(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c != '-' && c != '_') {
      folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  return folded == "UTF8";
}

GlyphTable glyphs_for_locale(const TerminalCapabilities& caps) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = ::nl_langinfo(CODESET);
  } else {
    codeset = codeset_in_name(locale_name_from_environment());
  }
  GlyphTable table = is_utf8_codeset(codeset) ? GlyphTable() : GlyphTable(codeset, caps);
  std::setlocale(LC_CTYPE, saved.c_str());
  return table;
}

}  // namespace plixen
