#include "app/error_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "console/text_console.h"
#include "posix/write_all.h"

namespace plixen {

namespace {

std::string held_line;

// The length of the well-formed UTF-8 character of two to four bytes that
// starts `bytes`, or 0: no overlong forms, no surrogates, nothing past
// U+10FFFF. A C1 control (U+0080 to U+009F) counts as none, so its bytes
// are escaped too.
std::size_t printable_character_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the bounds of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // U+0080 to U+009F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string escaped_text(std::string_view bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') {
        shown += '\\';
      }
      shown += static_cast<char>(c);
      ++at;
      continue;
    }
    if (const std::size_t length = printable_character_length(bytes.substr(at)); length != 0) {
      shown += bytes.substr(at, length);
      at += length;
      continue;
    }
    shown += '\\';
    switch (c) {
      case 0x07: shown += 'a'; break;
      case 0x08: shown += 'b'; break;
      case 0x09: shown += 't'; break;
      case 0x0A: shown += 'n'; break;
      case 0x0B: shown += 'v'; break;
      case 0x0C: shown += 'f'; break;
      case 0x0D: shown += 'r'; break;
      case 0x1B: shown += 'e'; break;
      default:
        shown += 'x';
        shown += hex[c >> 4];
        shown += hex[c & 0x0F];
        break;
    }
    ++at;
  }
  return shown;
}

std::string missing_file_error_line(std::string_view name, int error) {
  std::string line = "plixen: ";
  line += escaped_text(name);
  line += ": ";
  line += std::strerror(error);
  return line;
}

std::string fatal_error_line(ErrorNumber number, const FailureDetail& detail) {
  std::string line = "plixen: ";
  line += error_message(number);
  if (!detail.subject.empty() || detail.error != 0) {
    line += " (";
    line += escaped_text(detail.subject);
    if (!detail.subject.empty() && detail.error != 0) {
      line += ": ";
    }
    if (detail.error != 0) {
      line += std::strerror(detail.error);
    }
    line += ')';
  }
  if (!detail.hint.empty()) {
    line += "; ";
    line += detail.hint;
  }
  return line;
}

std::string output_error_line(int error) {
  return std::string("plixen: cannot write to standard output: ") + std::strerror(error);
}

std::string closed_output_error_line() {
  return std::string("plixen: standard output: ") + std::strerror(EBADF);
}

void tell_standard_error(std::string line) {
  held_line = std::move(line);
  // On the terminal the screen shows the report, and the line waits for
  // the ending, which writes it once the terminal is given back, below
  // the report.
  TextConsole& console = TextConsole::instance();
  if (console.stdout_is_console()) {
    return;
  }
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
