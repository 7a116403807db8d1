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

void ScreenPages::write_header() {
  console_.draw([&](ScreenModel& screen) {
    screen.clear_screen();
    screen.set_colour(colours_.colour_name);
  });
  write_header_lines(out_);
}

// The page prompt comes before the end of the list is looked at, so a list
// that ends on a full page still offers to go on to an empty last page.
NextPage ScreenPages::page_filled(std::int64_t last_shown) {
  console_.draw([&](ScreenModel& screen) {
    screen.set_colour(colours_.colour_prompt);
    screen.move_cursor(prompt_row, 1);
  });
  if (at_top_) {
    // The first page (or the page PgUp brought back to the top) has nothing
    // above it, so it does not offer PgUp.
    console_.write_text("Top Of List: Any key to continue ");
    at_top_ = false;
  } else {
    console_.write_text("Any key to continue or");
    console_.draw([&](ScreenModel& screen) {
      screen.set_colour(colours_.colour_name + colours_.colour_blink);
    });
    console_.write_text(" PgUp ");
  }

  const Key key = get_key(keys_);

  if (key == key_esc) {
    return {.stop = ListingStop::quit_at_page};
  }
  std::int64_t first = last_shown + 1;
  if (key == key_pgup) {
    // Back to the first row of the page before this one; from the first
    // two pages that is the top of the list.
    first = last_shown - page_back_step + 1;
    if (last_shown - page_back_step < 1) {
      first = 1;
      at_top_ = true;
    }
  }
  begin_page();
  return {.first_record = first};
}

NextPage ScreenPages::list_ended(std::int64_t end) {
  std::int64_t first = end;
  for (;;) {
    console_.draw([&](ScreenModel& screen) {
      screen.set_colour(colours_.colour_prompt);
      screen.move_cursor(prompt_row, 1);
    });
    console_.write_text("End of file: (Esc) to quit or");
    console_.draw([&](ScreenModel& screen) { screen.set_colour(colours_.colour_name); });
    console_.write_text(" PgUp ");

    const Key key = get_key(keys_);

    if (key == key_pgup) {
      // Forty records back from the end, and on from there: landing on
      // record 1 itself is the top of the list too.
      first -= page_back_step;
      if (first <= 1) {
        first = 1;
        at_top_ = true;
      }
    }
    // Only PgUp can bring the listing back into the list; any other key
    // leaves it at the end, and the prompt is written again over itself.
    if (first < end) {
      begin_page();
      return {.first_record = first};
    }
    if (key == key_esc) {
      return {.stop = ListingStop::quit_at_end};
    }
  }
}

}  // namespace plixen
