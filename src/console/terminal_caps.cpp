#include "console/terminal_caps.h"

// Last: the terminfo header defines a macro for every capability name.
#include <term.h>

namespace plixen {
namespace {

// The VT100 line-drawing set an xterm has, letter for letter.
constexpr const char* xterm_acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

bool present(const char* capability) {
  // tigetstr answers -1 cast to a pointer for a name that is not a string.
  return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

const char* string_capability(const char* name) {
  const char* value = tigetstr(name);
  return present(value) ? value : nullptr;
}

}  // namespace

char TerminalCapabilities::line_drawing_byte(char letter) const {
  const auto index = static_cast<unsigned char>(letter);
  return index < line_drawing.size() ? line_drawing[index] : '\0';
}

TerminalCapabilities xterm_capabilities() {
  TerminalCapabilities caps;
  caps.line_drawing_on = "\x1b(0";
  caps.line_drawing_off = "\x1b(B";
  caps.line_drawing = line_drawing_table(xterm_acsc);
  return caps;
}

std::string without_padding(const char* capability) {
  std::string bytes;
  if (capability == nullptr) {
    return bytes;
  }
  for (const char* p = capability; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') {
        ++end;
      }
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    bytes += *p;
  }
  return bytes;
}

std::array<char, 128> line_drawing_table(const char* acsc) {
  std::array<char, 128> table{};
  if (acsc == nullptr) {
    return table;
  }
  for (const char* p = acsc; p[0] != '\0' && p[1] != '\0'; p += 2) {
    const auto letter = static_cast<unsigned char>(p[0]);
    const auto shown = static_cast<unsigned char>(p[1]);
    const bool control = shown < 0x20 || shown == 0x7f || (shown >= 0x80 && shown <= 0x9f);
    if (letter < table.size() && !control) {
      table[letter] = static_cast<char>(shown);
    }
  }
  return table;
}

TerminalCapabilities terminfo_capabilities(const char* term, int fd) {
  if (term == nullptr || *term == '\0') {
    return xterm_capabilities();
  }
  // With an error variable given, setupterm reports instead of printing;
  // it answers 0 when it found a usable entry.
  int error = 0;
  if (setupterm(term, fd, &error) != 0) {
    TerminalCapabilities caps = xterm_capabilities();
    // 1: the entry is a hard-copy terminal's (and stays loaded); anything
    // else: no entry.
    if (error == 1) {
      caps.cursor_addressing = false;
    }
    if (cur_term != nullptr) {
      del_curterm(cur_term);
    }
    return caps;
  }
  TerminalCapabilities caps;
  caps.cursor_addressing = string_capability("cup") != nullptr;
  caps.background_colour_erase = tigetflag("bce") > 0;
  caps.automatic_margins = tigetflag("am") > 0;
  caps.newline_glitch = tigetflag("xenl") > 0;
  const int colours = tigetnum("colors");
  caps.colours = colours > 0 ? colours : 0;
  const char* on = string_capability("smacs");
  const char* off = string_capability("rmacs");
  const char* acsc = string_capability("acsc");
  if (on != nullptr && off != nullptr && acsc != nullptr) {
    caps.line_drawing_enable = without_padding(string_capability("enacs"));
    caps.line_drawing_on = without_padding(on);
    caps.line_drawing_off = without_padding(off);
    caps.line_drawing = line_drawing_table(acsc);
  }
  del_curterm(cur_term);
  return caps;
}

}  // namespace plixen
