// Pages of twenty rows on the screen, the page and end prompts, PgUp and Esc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text_console.h"
#include "ui/colour_scheme.h"
#include "ui/key_reader.h"
#include "ui/listing_lines.h"
#include "ui/pages.h"

namespace plixen {

inline constexpr int screen_page_rows = 20;
inline constexpr int prompt_row = 24;
// PgUp goes back two pages' worth: to the first row of the previous page.
inline constexpr int page_back_step = 40;

// Listing lines on the text console, each piece in its colour. A negative
// colour keeps the colour in force (the header lines take the screen
// header's colour). With standard output not a terminal colours do nothing:
// a line's pieces are gathered and reach the console at the line's end, in
// one write; a row laid out whole goes as it is.
class ScreenOutput : public LineOutput {
 public:
  explicit ScreenOutput(TextConsole& console)
      : console_(console), gather_(!console.stdout_is_console()) {}
  void piece(int colour, std::string_view bytes) override;
  void end_line() override;
  void row(const RowText& row) override;

 private:
  void write_gathered();

  TextConsole& console_;
  bool gather_;
  std::array<char, 128> line_;  // room for any row or header line
  std::size_t line_size_ = 0;
};

// Keys from the text console's keyboard poll.
class ConsoleKeys : public KeySource {
 public:
  explicit ConsoleKeys(TextConsole& console) : console_(console) {}
  Key poll_key() override { return console_.poll_key(); }
  void wait_for_key() override { console_.wait_for_key(); }

 private:
  TextConsole& console_;
};

// The listing on the screen: a header on every page, and after each page's
// rows and at the end of the list a prompt that reads a key. Esc at either
// ends the run; PgUp goes back.
class ScreenPages final : public Pages {
 public:
  ScreenPages(TextConsole& console, KeySource& keys, const ColourScheme& colours)
      : Pages(screen_page_rows), console_(console), keys_(keys), colours_(colours), out_(console) {}
  LineOutput& lines() override { return out_; }
  NextPage list_ended(std::int64_t end) override;

 private:
  NextPage page_filled(std::int64_t last_shown) override;
  void write_header() override;

  TextConsole& console_;
  KeySource& keys_;
  const ColourScheme& colours_;
  ScreenOutput out_;
  bool at_top_ = true;  // the next page prompt is the top-of-list form
};

}  // namespace plixen
