/*
 * Builds the failure lines as plain text without a newline, and keeps at most one in a static
 * string that is emptied as it is written, so calls from both the report and the ending print it
 * once.
 */
#include "app/error_line.h"

#include <unistd.h>

#include <cstring>
#include <utility>

#include "console/text_console.h"
#include "posix/write_all.h"

namespace plixen {

namespace {

std::string held_line;

}  // namespace

std::string missing_file_error_line(std::string_view name, int error) {
  std::string line = "plixen: ";
  line += name;
  line += ": ";
  line += std::strerror(error);
  return line;
}

std::string fatal_error_line(ErrorNumber number, const FailureDetail& detail) {
  std::string line = "plixen: ";
  line += error_message(number);
  if (detail.subject.empty() && detail.error == 0) {
    return line;
  }
  line += " (";
  line += detail.subject;
  // The colon needs both parts: a subject alone gives " (/dev/lp0)", an error alone just its
  // reason in brackets.
  if (!detail.subject.empty() && detail.error != 0) {
    line += ": ";
  }
  if (detail.error != 0) {
    line += std::strerror(detail.error);
  }
  line += ')';
  return line;
}

std::string output_error_line(int error) {
  return std::string("plixen: cannot write to standard output: ") + std::strerror(error);
}

void tell_standard_error(std::string line) {
  TextConsole& console = TextConsole::instance();
  if (console.stdout_is_console()) {
    return;
  }
  // Stored before the flush, because a refused flush ends the run through end_program and never
  // returns here.
  held_line = std::move(line);
  console.flush();
  write_held_error_line();
}

void write_held_error_line() {
  if (held_line.empty()) {
    return;
  }
  const std::string line = std::exchange(held_line, std::string()) + '\n';
  write_all(STDERR_FILENO, line);
}

}  // namespace plixen
