#include "ui/screen_pager.h"

#include <algorithm>

namespace plixen {

void ScreenOutput::piece(int colour, std::string_view bytes) {
  if (gather_) {
    if (bytes.size() > line_.size() - line_size_) {
      write_gathered();
      console_.write_text(bytes);
      return;
    }
    std::ranges::copy(bytes, line_.data() + line_size_);
    line_size_ += bytes.size();
    return;
  }
  if (colour >= 0) {
    console_.draw([colour](ScreenModel& screen) { screen.set_colour(colour); });
  }
  console_.write_text(bytes);
}

void ScreenOutput::end_line() {
  if (gather_) {
    console_.write_line(std::string_view(line_.data(), line_size_));
    line_size_ = 0;
    return;
  }
  console_.new_line();
}

void ScreenOutput::row(const RowText& row) {
  if (gather_ && line_size_ == 0) {
    console_.write_line(row.text());
    return;
  }
  LineOutput::row(row);
}

void ScreenOutput::write_gathered() {
  if (line_size_ > 0) {
    console_.write_text(std::string_view(line_.data(), line_size_));
    line_size_ = 0;
  }
}

void show_screen_header(TextConsole& console, const ColourScheme& colours, ListingState& state) {
  console.draw([&](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(colours.colour_name);
  });
  ScreenOutput out(console);
  write_header_lines(out);
  state.screen_lines = 0;
}

NextPage page_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                     ListingState& state) {
  console.draw([&](ScreenModel& screen) {
    screen.set_colour(colours.colour_prompt);
    screen.move_cursor(prompt_row, 1);
  });
  if (state.at_top) {
    // The first page (or the page PgUp brought back to the top) has nothing
    // above it, so it does not offer PgUp.
    console.write_text("Top Of List: Any key to continue ");
    state.at_top = false;
  } else {
    console.write_text("Any key to continue or");
    console.draw([&](ScreenModel& screen) {
      screen.set_colour(colours.colour_name + colours.colour_blink);
    });
    console.write_text(" PgUp ");
  }

  const Key key = get_key(keys);

  if (key == key_esc) {
    return {.sign_off = true};
  }
  const std::int64_t last_shown = state.record_no;
  std::int64_t first = last_shown + 1;
  if (key == key_pgup) {
    // Back to the first row of the page before this one; from the first
    // two pages that is the top of the list.
    first = last_shown - page_back_step + 1;
    if (last_shown - page_back_step < 1) {
      first = 1;
      state.at_top = true;
    }
  }
  show_screen_header(console, colours, state);
  return {.first_record = first};
}

NextPage end_prompt(TextConsole& console, KeySource& keys, const ColourScheme& colours,
                    ListingState& state) {
  std::int64_t first = state.record_no;
  for (;;) {
    console.draw([&](ScreenModel& screen) {
      screen.set_colour(colours.colour_prompt);
      screen.move_cursor(prompt_row, 1);
    });
    console.write_text("End of file: (Esc) to quit or");
    console.draw([&](ScreenModel& screen) { screen.set_colour(colours.colour_name); });
    console.write_text(" PgUp ");

    const Key key = get_key(keys);

    if (key == key_pgup) {
      // Forty records back from the end, and on from there: landing on
      // record 1 itself is the top of the list too.
      first -= page_back_step;
      if (first <= 1) {
        first = 1;
        state.at_top = true;
      }
    }
    // Only PgUp can bring the listing back into the list; any other key
    // leaves it at the end, and the prompt is written again over itself.
    if (first <= state.whole_records) {
      show_screen_header(console, colours, state);
      return {.first_record = first};
    }
    if (key == key_esc) {
      return {.sign_off = true};
    }
  }
}

}  // namespace plixen
