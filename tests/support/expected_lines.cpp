/*
 * Composes the transcript a listing should give: values are fitted to their column widths and
 * joined into rows, rows into pages under the header, and pages into a whole run with its prompts
 * and closing banner.
 */
#include "support/expected_lines.h"

#include <algorithm>

namespace plixen::test {

namespace {

std::string fit(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Right-aligned in four columns. A longer number is marked, not cut: 12 gives two blanks and 12,
// while 12345 gives "%12345", which shifts the rest of the row by two columns.
std::string qwk_field(int n) {
  std::string digits = std::to_string(n);
  if (digits.size() > 4) {
    return "%" + digits;
  }
  return std::string(4 - digits.size(), ' ') + digits;
}

}  // namespace

std::string expected_row(const Conference& c) {
  std::string handle;
  switch (c.handle_kind) {
    case 0: handle = "Handle"; break;
    case 1: handle = "Real Name"; break;
    case 2: handle = "Anonimous"; break;
    default: break;
  }
  return fit(c.long_name, 32) + qwk_field(c.qwk_number) + " " + "  " + std::string(1, c.conf_type) +
         " " + " " + fit(c.file_name, 8) + " " + fit(handle, 10) + " " +
         fit(c.net_flag != 0 ? "Req Val" : "", 7);
}

std::string expected_page(const std::vector<Conference>& all, int first, int last) {
  std::string out = header + crlf + crlf;
  for (int n = first; n <= last; ++n) {
    out += expected_row(all.at(static_cast<std::size_t>(n - 1))) + crlf;
  }
  return out;
}

std::string expected_enter_through(const std::vector<Conference>& all) {
  const int count = static_cast<int>(all.size());
  std::string out;
  int first = 1;
  bool top = true;
  for (;;) {
    const int last = std::min(first + 19, count);
    out += expected_page(all, first, last);
    // A page with fewer than 20 rows ends the run. With 45 conferences the last page holds 41 to
    // 45; with 40, or with none, it is a header without rows.
    if (last - first + 1 < 20) {
      return out + end_prompt + banner_c;
    }
    out += top ? top_prompt : page_prompt;
    top = false;
    first = last + 1;
  }
}

std::string fatal_report(const std::string& message, const std::string& address) {
  return "\r\n" + message + " in module PLIXEN   at address " + address + "\r\n";
}

// Text beyond width is cut as well.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace plixen::test
