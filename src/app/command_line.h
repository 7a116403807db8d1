// What the command line asks for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plixen {

enum class Request {
  list,
  help,
  version,
  json,  // the list as data on standard output
  csv,
  html,    // the list as a web page on standard output
  refuse,  // an argument that looks like an option and is none of ours, or
           // options that cannot go together
};

struct Options {
  Request request = Request::list;
  std::string refused;    // with Request::refuse: the argument refused
  std::string complaint;  // or, when not empty, what else is wrong with the line
  // -C: the directories to enter before anything is opened, in the order
  // given, each from the one before (as make takes them).
  std::vector<std::string> directories;
  bool printer_mode = false;
  bool mono_mode = false;
  // NO_COLOR: besides the monochrome scheme, no colour sequences at all,
  // so the list shows in the terminal's own colours.
  bool no_colour = false;
};

// `arguments` are those after the program name; `no_color` the value of
// NO_COLOR (null when unset).
Options parse_command_line(const std::vector<std::string>& arguments, const char* no_color);

// What standard error gets for an argument refused: two lines, the second
// pointing to --help.
std::string refusal_text(std::string_view argument);
// The same for a line refused for another reason, such as options that
// cannot go together: "--json cannot be combined with /P".
std::string complaint_text(std::string_view complaint);

extern const std::string_view usage_text;
extern const std::string_view version_text;

}  // namespace plixen
