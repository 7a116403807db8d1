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
#include "ui/listing_state.h"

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

// What a prompt decided: the run signs off, or the listing goes on with a
// fresh page, the header already up, that starts with `first_record`.
struct NextPage {
  bool sign_off = false;
  std::int64_t first_record = 0;
};

void show_screen_header(TextConsole& console, const ColourScheme& colours, ListingState& state);
// After the twentieth row; `state.record_no` is the last record shown.
NextPage page_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                     ListingState& state);
// At the end of the list; `state.record_no` is one past its last record.
NextPage end_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                    ListingState& state);

}  // namespace plixen
