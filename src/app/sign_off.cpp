/*
 * Clears the screen and writes a two-line banner, its texts and colours chosen by how the listing
 * ended, then ends the run as a success.
 */
#include "app/sign_off.h"

#include "app/ending.h"
#include "app/program.h"
#include "console/text_console.h"

namespace plixen {

void sign_off(SignOff variant) {
  const ColourScheme& colours = program().colours;
  // These defaults are variant a's whole banner; b only swaps the two colours, and c only replaces
  // the two texts.
  std::string_view first = banner_552;
  std::string_view second = credit_line;
  int first_colour = colours.colour_handle;
  int second_colour = colours.colour_prompt;
  switch (variant) {
    case SignOff::a: break;
    case SignOff::b:
      first_colour = colours.colour_prompt;
      second_colour = colours.colour_handle;
      break;
    case SignOff::c:
      first = banner_560;
      second = second_credit_line;
      break;
  }

  TextConsole& console = TextConsole::instance();
  console.draw([&](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(first_colour);
  });
  console.write_text(first);
  console.new_line();
  console.draw([&](ScreenModel& screen) { screen.set_colour(second_colour); });
  console.write_text(second);
  console.new_line();
  console.draw([](ScreenModel& screen) { screen.set_colour(7, 0); });
  // Control must not come back: the listing's switch over its stops has no break after a sign-off.
  end_program(Outcome::normal);
}

}  // namespace plixen
