#include "app/command_line.h"

namespace plixen {

const std::string_view usage_text =
    "Usage: plixen [/P] [/M]\n"
    "Lists the conferences of database.cfg in the current directory, which\n"
    "must also hold main.cfg. Neither file is ever written.\n"
    "\n"
    "  /P   print the list (50 rows a page) instead of showing it\n"
    "  /M   monochrome screen colours (also when NO_COLOR is set)\n"
    "\n"
    "Options may stand anywhere in the command line, in either case.\n"
    "Keys at a prompt: Esc quits, PgUp goes back a page, Enter, Q or any\n"
    "function or cursor key goes on.\n"
    "\n"
    "The printer is the character device named by PLIXEN_PRINTER\n"
    "(default /dev/lp0).\n"
    "\n"
    "Exit status: 0 listing ended normally, 1 a file is missing,\n"
    "2 a file or the printer failed.\n";

const std::string_view version_text =
    "plixen v5.60a\n"
    "Copyright (c) 2026 the plixen authors\n"
    "Released under the MIT licence: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

Options parse_command_line(const std::vector<std::string>& arguments, const char* no_color) {
  Options options;
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      options.request = Request::help;
      return options;
    }
    if (argument == "--version") {
      options.request = Request::version;
      return options;
    }
  }

  // The options are looked for anywhere in the whole tail, even inside a
  // longer word, and nothing in it is ever refused.
  std::string tail;
  for (const std::string& argument : arguments) {
    if (!tail.empty()) {
      tail += ' ';
    }
    tail += argument;
  }
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  options.printer_mode = tail.find("/P") != std::string::npos;
  options.mono_mode = tail.find("/M") != std::string::npos;
  if (no_color != nullptr && no_color[0] != '\0') {
    options.mono_mode = true;
    options.no_colour = true;
  }
  return options;
}

}  // namespace plixen
