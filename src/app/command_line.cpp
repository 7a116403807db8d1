#include "app/command_line.h"

#include <array>
#include <utility>

#include "app/error_line.h"
#include "app/version.h"

namespace plixen {

const std::string_view usage_text =
    "Usage: plixen [-C DIR] [/P] [/M]\n"
    "       plixen [-C DIR] --json | --csv\n"
    "       plixen -h | --help | --version\n"
    "Lists the conferences of database.cfg in the current directory, which\n"
    "must also hold main.cfg. Neither file is ever written.\n"
    "\n"
    "  /P   print the list (50 rows a page) instead of showing it\n"
    "  /M   monochrome screen colours (also when NO_COLOR is set)\n"
    "  --json  the list as JSON on standard output, one conference a line:\n"
    "          plixen --json | jq -r '.[] | select(.req_val) | .long_name'\n"
    "  --csv   the list as CSV, for a spreadsheet: plixen --csv > list.csv\n"
    "  -C DIR  run as if started in DIR (also -CDIR; a second -C is taken\n"
    "          from the first): plixen -C /srv/bbs --json\n"
    "\n"
    "/P and /M may stand anywhere in the command line, in either case, but\n"
    "not in the DIR of -C; any other argument that starts with - and is not\n"
    "named here is refused. Bash completes the options, and DIR after -C.\n"
    "At the page prompt Esc quits, PgUp goes back a page, and Enter, Q or\n"
    "any function or cursor key shows the next page. At the end prompt\n"
    "(\"End of file\") Esc quits, PgUp goes back 40 records, and other keys\n"
    "do nothing.\n"
    "\n"
    "The printer is the character device named by PLIXEN_PRINTER\n"
    "(default /dev/lp0); a value that starts with | is a command instead,\n"
    "run by /bin/sh, that gets the printed bytes on its standard input:\n"
    "  PLIXEN_PRINTER='|lp -o raw' plixen /P\n"
    "With -C, a relative path there is taken from DIR.\n"
    "\n"
    "Exit status: 0 listing ended normally, 1 a file is missing or DIR\n"
    "cannot be entered, 2 a file, the printer or standard output failed,\n"
    "an unknown option, -C without DIR, --json with --csv, or /P with\n"
    "--json or --csv.\n";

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

// The options that write a document of the list to standard output.
constexpr std::array<std::pair<std::string_view, Request>, 3> document_options{{
    {"--json", Request::json},
    {"--csv", Request::csv},
    {"--html", Request::html},
}};

// Request::list for an argument that asks for no document.
Request document_request(std::string_view argument) {
  for (const auto& [name, request] : document_options) {
    if (argument == name) {
      return request;
    }
  }
  return Request::list;
}

std::string_view document_option(Request request) {
  for (const auto& [name, asked] : document_options) {
    if (asked == request) {
      return name;
    }
  }
  return {};
}

Options refuse_with(Options options, std::string complaint) {
  options.request = Request::refuse;
  options.complaint = std::move(complaint);
  return options;
}

}  // namespace

Options parse_command_line(const std::vector<std::string>& arguments, const char* no_color) {
  Options options;
  Request data = Request::list;  // --json or --csv, once the rest is known
  // /P and /M are looked for anywhere in the rest of the tail, even inside
  // a longer word, and nothing in it is ever refused.
  std::string tail;
  for (auto next = arguments.begin(); next != arguments.end(); ++next) {
    const std::string& argument = *next;
    if (argument.starts_with("-C")) {
      // As getopt takes an option's argument: joined (-CDIR) or the next
      // argument whole, whatever it starts with. Either way it is a
      // directory, never part of the tail, so "-C /srv/Projects" does not
      // print.
      if (argument.size() > 2) {
        options.directories.push_back(argument.substr(2));
        continue;
      }
      if (next + 1 == arguments.end()) {
        return refuse_with(options, "option '-C' requires a directory");
      }
      options.directories.push_back(*++next);
      continue;
    }
    if (argument.empty() || argument[0] != '-') {
      if (!tail.empty()) {
        tail += ' ';
      }
      tail += argument;
      continue;
    }
    if (const Request asked = document_request(argument); asked != Request::list) {
      if (data != Request::list && data != asked) {
        if (data != Request::html && asked != Request::html) {
          return refuse_with(options, "--json cannot be combined with --csv");
        }
        const Request other = data == Request::html ? asked : data;
        return refuse_with(options,
                           "--html cannot be combined with " + std::string(document_option(other)));
      }
      data = asked;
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
  if (data != Request::list) {
    // The data goes to standard output; a printer has no use for it.
    if (options.printer_mode) {
      return refuse_with(options,
                         std::string(document_option(data)) + " cannot be combined with /P");
    }
    options.request = data;
  }
  return options;
}

std::string complaint_text(std::string_view complaint) {
  std::string text = "plixen: ";
  text += complaint;
  text += "\nTry 'plixen --help'.\n";
  return text;
}

std::string refusal_text(std::string_view argument) {
  std::string text = "plixen: unknown option '";
  text += escaped_text(argument);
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
