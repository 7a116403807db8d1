#include "console/console_output.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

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

bool is_plain_special(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Whether eight bytes hold one below 14: the borrow of subtracting 14 from
// such a byte reaches its top bit, and no byte from 14 up sets it so.
bool word_has_low_byte(const char* bytes) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t top_bits = ones * 0x80;
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return ((word - ones * 14) & ~word & top_bits) != 0;
}

// Whether text may hold one of codes 0, 10 and 13. Listing text seldom
// holds any byte below 14, so that is looked for eight bytes at a time; the
// last word overlaps the one before it rather than leave a tail.
bool may_hold_plain_special(std::string_view text) {
  const std::size_t size = text.size();
  if (size < 8) {
    return std::ranges::any_of(text, is_plain_special);
  }
  for (std::size_t i = 0; i + 8 < size; i += 8) {
    if (word_has_low_byte(text.data() + i)) {
      return true;
    }
  }
  return word_has_low_byte(text.data() + size - 8);
}

// Code 0 is dropped and codes 10 and 13 each become a CR LF line end; the
// text between them goes in one append.
void append_plain_specials(std::string& out, std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  for (;;) {
    const char* const special = std::find_if(next, end, is_plain_special);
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

void append_plain(std::string& out, std::string_view text) {
  if (may_hold_plain_special(text)) {
    append_plain_specials(out, text);
  } else {
    out.append(text);
  }
}

// Sixteen bytes as one value of the compiler's vector extension: on
// x86-64 an SSE2 register, where there is no vector unit a pair of words.
// A comparison gives all ones in each byte where it holds.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));

// What append_plain and a line end make of a line, in one pass over its
// text that copies and looks together: the text is copied sixteen bytes at
// a time into room made for it and its CR LF, and each sixteen are looked
// at for a byte below 14 as they pass. Nearly every line a listing writes
// has none and is then done; a line that had one (maybe code 0, 10 or 13)
// is taken back and made again byte by byte.
void append_plain_line(std::string& out, std::string_view text) {
  constexpr std::size_t step = sizeof(Bytes16);
  const std::size_t size = text.size();
  if (size < step) {
    append_plain(out, text);
    out += "\r\n";
    return;
  }
  const std::size_t start = out.size();
  // The string grows by doubling, and a piece written out leaves its room
  // for the lines after, so this seldom allocates.
  out.resize(start + size + 2);
  const char* const from = text.data();
  char* const to = out.data() + start;
  Bytes16 low{};
  const auto copy = [&](std::size_t at) {
    Bytes16 bytes;
    std::memcpy(&bytes, from + at, step);
    low |= bytes < 14;
    std::memcpy(to + at, &bytes, step);
  };
  // As in the look above, the last sixteen overlap the ones before rather
  // than leave a tail; the bytes stored twice are the same both times.
  for (std::size_t at = 0; at + step < size; at += step) {
    copy(at);
  }
  copy(size - step);
  to[size] = '\r';
  to[size + 1] = '\n';
  std::uint64_t halves[2];
  std::memcpy(halves, &low, sizeof halves);
  if ((halves[0] | halves[1]) != 0) {
    out.resize(start);
    append_plain_specials(out, text);
    out += "\r\n";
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
    out += "\x1b[0m";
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
    append_plain(out, text);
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
    append_plain_line(out, text);
  }
}

}  // namespace plixen
