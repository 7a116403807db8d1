// The page's style sheet for a colour slot that blinks on the screen: the
// page shows it as emphasis, in the slot's own colour, and nothing blinks.
#include <gtest/gtest.h>

#include <string>

#include "ui/colour_scheme.h"
#include "ui/html_page.h"

namespace plixen {
namespace {

TEST(HtmlPageTest, ASlotThatBlinksIsEmphasisedInsteadOfBlinking) {
  ColourScheme blinking = colour_mode_scheme;
  blinking.colour_alert = 12 + 16;  // blinking light red
  const std::string page = html_opening(blinking);
  EXPECT_NE(page.find(".alert{color:#ff5555;font-weight:bold}"), std::string::npos) << page;
  EXPECT_NE(page.find(".file{color:#ff55ff}"), std::string::npos) << page;
  EXPECT_EQ(page.find("blink"), std::string::npos) << page;
}

}  // namespace
}  // namespace plixen
