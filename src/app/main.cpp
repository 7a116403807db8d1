#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/main_flow.h"

namespace {

int write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0) {
      return 2;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const plixen::Options options = plixen::parse_command_line(arguments, std::getenv("NO_COLOR"));
  switch (options.request) {
    case plixen::Request::help:
      return write_all(plixen::usage_text);
    case plixen::Request::version:
      return write_all(plixen::version_text);
    case plixen::Request::list:
      break;
  }
  plixen::run_listing(options);
}
