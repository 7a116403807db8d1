#include "console/console_output.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "console/reset_strings.h"

namespace plixen {
namespace {

// The terminal on standard output: to what terminfo says of it, its size,
// and what the line discipline does to a line feed (CR and LF are used for
// cursor moves only where their effect is known).
TerminalCapabilities terminal_capabilities(TerminalCapabilities terminal) {
  struct winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminal.rows = size.ws_row;
    terminal.cols = size.ws_col;
  }
  struct termios modes{};
  if (::tcgetattr(STDOUT_FILENO, &modes) == 0) {
    const tcflag_t line_end = modes.c_oflag & (ONLCR | OCRNL | ONOCR | ONLRET);
    if ((modes.c_oflag & OPOST) == 0 || line_end == 0) {
      terminal.line_feed = LineFeed::as_is;
    } else if (line_end == ONLCR) {
      terminal.line_feed = LineFeed::crlf;
    }
  }
  return terminal;
}

// The bytes a plain line cannot pass on as they are: code 0 is dropped,
// and codes 10 and 13 each become a CR LF line end. What looks for them, a
// byte or sixteen at a time, is made from this set alone.
constexpr std::array<std::uint8_t, 3> plain_care_codes{0, 10, 13};

bool needs_care(char c) {
  return std::ranges::find(plain_care_codes, static_cast<std::uint8_t>(c)) !=
         plain_care_codes.end();
}

// Code 0 is dropped and codes 10 and 13 each become a CR LF line end; the
// text between them goes in one append.
void append_plain_specials(std::string& out, std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  for (;;) {
    const char* const special = std::find_if(next, end, needs_care);
    out.append(next, static_cast<std::size_t>(special - next));
    if (special == end) {
      return;
    }
    if (*special != '\0') {
      out += "\r\n";
    }
    next = special + 1;
  }
}

// Sixteen bytes as one value of the compiler's vector extension: on
// x86-64 an SSE2 register, where there is no vector unit a pair of words.
// A comparison gives all ones in each byte where it holds.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// The highest of them: sixteen bytes at a time, a byte up to it is all
// that is looked for, in one comparison rather than one for each code.
constexpr std::uint8_t highest_care_code = std::ranges::max(plain_care_codes);

// Copies text to `to`, which has room for it, and says whether it may hold
// a byte that needs care, in one pass that copies and looks together.
// Listing text seldom holds a byte up to the highest of them, so text of
// sixteen bytes or more is copied and looked at sixteen at a time; the
// last sixteen overlap the ones before rather than leave a tail (the bytes
// stored twice are the same both times).
[[gnu::always_inline]] inline bool copy_finding_care(std::string_view text, char* to) {
  constexpr std::size_t step = sizeof(Bytes16);
  const std::size_t size = text.size();
  const char* const from = text.data();
  if (size < step) {
    std::copy(from, from + size, to);
    return std::ranges::any_of(text, needs_care);
  }
  Bytes16 low{};
  const auto copy = [&](std::size_t at) {
    Bytes16 bytes;
    std::memcpy(&bytes, from + at, step);
    low |= bytes <= highest_care_code;
    std::memcpy(to + at, &bytes, step);
  };
  for (std::size_t at = 0; at + step < size; at += step) {
    copy(at);
  }
  copy(size - step);
  std::uint64_t halves[2];
  std::memcpy(halves, &low, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Text as a plain line's bytes, and a CR LF after it for a line end. It
// is copied into room made for it and the line end; text that may hold a
// byte that needs care (seldom) is taken back and made again byte by byte.
// One of these for a line and one for a piece, each made for its one
// caller: nearly every line a listing writes comes through the first.
template <bool line_end>
void append_plain(std::string& out, std::string_view text) {
  constexpr std::size_t end_size = line_end ? 2 : 0;
  const std::size_t start = out.size();
  const std::size_t size = text.size();
  // The string grows by doubling, and a piece written out leaves its room
  // for the lines after, so this seldom allocates.
  out.resize(start + size + end_size);
  char* const to = out.data() + start;
  const bool may_need_care = copy_finding_care(text, to);
  if constexpr (line_end) {
    to[size] = '\r';
    to[size + 1] = '\n';
  }
  if (may_need_care) {
    out.resize(start);
    append_plain_specials(out, text);
    if constexpr (line_end) {
      out += "\r\n";
    }
  }
}

// A terminal that cannot move its cursor still reads what it is sent as
// its own: a name's bytes could set its title or its clipboard, or be a C1
// code on an 8-bit terminal. It gets the lines a file gets, with each byte
// as the glyph the screen would show: a tab as blanks to the next stop of
// the screen's (every eighth column), a bell as a bell. The cursor moves
// of codes 11, 12 and 29 to 31 cannot be made on a line; code 28 over a
// fresh line passes a blank.
void append_glyphs(std::string& out, std::string_view text, const GlyphTable& glyphs, int& column) {
  const auto put = [&](std::string_view glyph) {
    out.append(glyph);
    ++column;
  };
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    switch (code) {
      case 7: out += '\a'; break;
      case 9: do { put(" ");
        } while (column % 8 != 0);
        break;
      case 10:
      case 13:
        out += "\r\n";
        column = 0;
        break;
      case 28: put(" "); break;
      case 11:
      case 12:
      case 29:
      case 30:
      case 31: break;
      default: put(glyphs[code].text()); break;
    }
  }
}

// Plain lines have no way into a line-drawing set: stand-ins instead.
GlyphTable glyphs_without_line_drawing(TerminalCapabilities terminal) {
  terminal.line_drawing_on.clear();
  terminal.line_drawing_off.clear();
  return glyphs_for_locale(terminal);
}

}  // namespace

DrawnScreen::DrawnScreen(TerminalCapabilities terminal)
    : terminal_(std::move(terminal)), glyphs_(glyphs_for_locale(terminal_)) {}

std::string_view DrawnScreen::line_drawing_off() const {
  return glyphs_.uses_line_drawing() ? std::string_view(terminal_.line_drawing_off)
                                     : std::string_view();
}

void DrawnScreen::begin(std::string& out) {
  writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
  out += writer_.begin();
}

void DrawnScreen::write_text(std::string_view text, std::string&) { model_.write_text(text); }

void DrawnScreen::new_line(std::string&) { model_.new_line(); }

void DrawnScreen::write_line(std::string_view text, std::string&) {
  model_.write_text(text);
  model_.new_line();
}

void DrawnScreen::render(std::string& out) {
  if (!finished_) {
    writer_.render(model_, out);
    // Until these bytes are all out, the terminal may still show the rows
    // of the render before: a signal meanwhile leaves the cursor below
    // both.
    const int lowest = writer_.lowest_row_showing();
    set_lowest_row_shown(std::max(lowest, lowest_shown_));
    lowest_shown_ = lowest;
    return;
  }
  // Written after the end: shown, then the colours reset once more.
  std::string late;
  writer_.render(model_, late);
  if (!late.empty()) {
    out += late;
    out += reset_strings::colours_reset;
  }
}

void DrawnScreen::finish(std::string& out) {
  out += writer_.finish(model_);
  finished_ = true;
}

void DrawnScreen::take_news(const TerminalNews& news) {
  if (finished_) {
    return;
  }
  if (news.resized) {
    writer_ = TerminalWriter(terminal_capabilities(terminal_), glyphs_);
    writer_.invalidate();
  }
  if (news.resumed) {
    writer_.invalidate();
  }
}

PlainLines::PlainLines(const TerminalCapabilities& terminal, bool on_terminal)
    : on_terminal_(on_terminal), shows_colour_(terminal.has_colour()) {
  if (on_terminal) {
    glyphs_ = glyphs_without_line_drawing(terminal);
  }
}

void PlainLines::write_text(std::string_view text, std::string& out) {
  if (on_terminal_) {
    append_glyphs(out, text, glyphs_, column_);
  } else {
    append_plain<false>(out, text);
  }
}

void PlainLines::new_line(std::string& out) {
  out += "\r\n";
  column_ = 0;
}

void PlainLines::write_line(std::string_view text, std::string& out) {
  if (on_terminal_) {
    write_text(text, out);
    new_line(out);
  } else {
    append_plain<true>(out, text);
  }
}

}  // namespace plixen
