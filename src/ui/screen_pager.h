// Pages of twenty rows on the screen, the page and end prompts, PgUp and Esc.
#pragma once

#include "app/colour_scheme.h"
#include "app/listing_state.h"
#include "console/text_console.h"
#include "ui/key_reader.h"
#include "ui/listing_lines.h"

namespace plixen {

// Listing lines on the text console, each piece in its colour.
class ScreenOutput : public LineOutput {
 public:
  explicit ScreenOutput(TextConsole& console) : console_(console) {}
  void piece(int colour, std::string_view bytes) override;
  void end_line() override;

 private:
  TextConsole& console_;
};

enum class PromptResult { go_on, sign_off };

void show_screen_header(TextConsole& console, const ColourScheme& colours, ListingState& state);
// go_on: the screen is fresh and the loop adds 1 to record_no; sign_off: Esc (banner A).
PromptResult page_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                         ListingState& state);
// go_on: the loop resumes at its top test; sign_off: Esc (banner C).
PromptResult end_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                        ListingState& state);

}  // namespace plixen
