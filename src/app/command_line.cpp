#include "app/command_line.h"

#include "app/version.h"

namespace plixen {

const std::string_view usage_text =
    "Usage: plixen [/P] [/M]\n"
    "       plixen -h | --help | --version\n"
    "Lists the conferences of database.cfg in the current directory, which\n"
    "must also hold main.cfg. Neither file is ever written.\n"
    "\n"
    "  /P   print the list (50 rows a page) instead of showing it\n"
    "  /M   monochrome screen colours (also when NO_COLOR is set)\n"
    "\n"
    "/P and /M may stand anywhere in the command line, in either case; any\n"
    "other argument that starts with - is refused.\n"
    "Keys at a prompt: Esc quits, PgUp goes back a page, Enter, Q or any\n"
    "function or cursor key goes on.\n"
    "\n"
    "The printer is the character device named by PLIXEN_PRINTER\n"
    "(default /dev/lp0).\n"
    "\n"
    "Exit status: 0 listing ended normally, 1 a file is missing,\n"
    "2 a file, the printer or standard output failed, or an unknown option.\n";

const std::string_view version_text =
    "plixen v" PLIXEN_RELEASE
    "\n"
    "Copyright (c) 2026 the plixen authors\n"
    "Released under the MIT licence: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

namespace {

// Takes an argument that starts with '-', as the options of Linux programs
// do: whole arguments, looked at from the left. False for one that is no
// option of ours. An option that asks for something other than the list
// sets `request`, and the first such one is the one answered.
bool take_option(const std::string& argument, Options& options) {
  if (argument == "-h" || argument == "--help") {
    options.request = Request::help;
    return true;
  }
  if (argument == "--version") {
    options.request = Request::version;
    return true;
  }
  return false;
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& arguments, const char* no_color) {
  Options options;
  // /P and /M are looked for anywhere in the rest of the tail, even inside
  // a longer word, and nothing in it is ever refused.
  std::string tail;
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] != '-') {
      if (!tail.empty()) {
        tail += ' ';
      }
      tail += argument;
      continue;
    }
    // Refused before anything is read or drawn, so a mistyped option
    // never starts a listing.
    if (!take_option(argument, options)) {
      options.request = Request::refuse;
      options.refused = argument;
      return options;
    }
    if (options.request != Request::list) {
      return options;
    }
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

std::string refusal_text(std::string_view argument) {
  std::string text = "plixen: unknown option '";
  text += argument;
  text += '\'';
  // The dash forms of the program's own /M and /P are the likeliest slips.
  if (argument == "-m" || argument == "-M") {
    text += " (monochrome is /M)";
  } else if (argument == "-p" || argument == "-P") {
    text += " (printing is /P)";
  }
  text += "\nTry 'plixen --help'.\n";
  return text;
}

}  // namespace plixen
