#include "app/main_flow.h"

#include <algorithm>
#include <cstdint>

#include "app/ending.h"
#include "app/error_line.h"
#include "app/fatal_report.h"
#include "app/program.h"
#include "app/sign_off.h"
#include "console/text_console.h"
#include "ui/printer_pages.h"
#include "ui/screen_pager.h"

namespace plixen {

static_assert(printer_page_rows <= page_read_records && screen_page_rows <= page_read_records,
              "a page's records are read in one piece");

namespace {

// `reason` is the errno of the probe that did not find the file.
[[noreturn]] void report_missing_file(const char* name, int reason) {
  const Program& run = program();
  TextConsole& console = TextConsole::instance();
  console.draw([&](ScreenModel& screen) {
    screen.set_colour(run.colours.colour_alert + run.colours.colour_blink, 0);
  });
  console.write_text("ERROR: ");
  console.write_text(name);
  console.write_text(" not found");
  console.new_line();
  console.draw([](ScreenModel& screen) { screen.set_colour(7, 0); });
  tell_standard_error(missing_file_error_line(name, reason));
  // database.cfg may already be open when main.cfg is the one missing;
  // the ending closes it.
  end_program(Outcome::missing_file);
}

}  // namespace

void run_listing(const Options& options) {
  Program& run = program();
  ListingState& state = run.state;
  TextConsole& console = TextConsole::instance();
  const bool printer_mode = options.printer_mode;

  report_failures_with(show_fatal_report);
  // During a print no key is read: the terminal's interrupt and quit keys
  // are the way to stop one.
  console.start(console_ended, printer_mode ? InterruptKeys::signals : InterruptKeys::characters,
                !options.no_colour);
  console.draw([](ScreenModel& screen) { screen.clear_screen(); });

  // A terminal without colour shows the monochrome scheme, as with /M.
  const bool mono_mode = options.mono_mode || !console.shows_colour();
  run.colours = mono_mode ? mono_mode_scheme : colour_mode_scheme;

  int reason = 0;
  if (!file_exists(database_name, &reason)) {
    report_missing_file(database_name, reason);
  }
  state.at_top = true;
  state.whole_records = run.files.open_database();
  if (!file_exists(main_config_name, &reason)) {
    report_missing_file(main_config_name, reason);
  }
  run.files.open_main_config();

  ScreenOutput screen(console);
  PrinterOutput printer(run.printer);
  LineOutput* const out = printer_mode ? static_cast<LineOutput*>(&printer) : &screen;
  ConsoleKeys keys(console);

  if (printer_mode) {
    show_printer_header(run.printer, state);
  } else {
    show_screen_header(console, run.colours, state);
  }

  // Every whole record is listed; a partial record at the end of the file
  // is not a conference and is left out. The pager says where each page
  // after a prompt starts.
  state.record_no = 1;
  for (;;) {
    while (state.record_no <= state.whole_records) {
      // A page's records are read together as it begins (again when PgUp
      // brings it back), so what it shows is as fresh as its first row.
      const int lines = printer_mode ? state.printer_lines : state.screen_lines;
      if (lines == 0) {
        const int page_rows = printer_mode ? printer_page_rows : screen_page_rows;
        run.files.begin_page(
            state.record_no,
            std::min<std::int64_t>(page_rows, state.whole_records - state.record_no + 1));
      }
      run.files.read_record(state.record_no, run.record);
      write_row(run.record, run.colours, run.handle, *out);
      if (printer_mode) {
        if (++state.printer_lines == printer_page_rows) {
          show_printer_header(run.printer, state);
        }
      } else if (++state.screen_lines == screen_page_rows) {
        // The page prompt comes before the end test, so a list that ends
        // on a full page still offers to go on to an empty last page.
        const NextPage next = page_prompt(console, keys, run.colours, state);
        if (next.sign_off) {
          sign_off(SignOff::a);
        }
        state.record_no = next.first_record;
        continue;
      }
      ++state.record_no;
    }
    if (printer_mode) {
      run.printer.list_complete();
      sign_off(SignOff::b);
    }
    const NextPage next = end_prompt(console, keys, run.colours, state);
    if (next.sign_off) {
      sign_off(SignOff::c);
    }
    state.record_no = next.first_record;
  }
}

}  // namespace plixen
