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

// Where the listing goes on, or the banner of the stop that ends it.
std::int64_t go_on(const NextPage& next) {
  switch (next.stop) {
    case ListingStop::none: break;
    case ListingStop::quit_at_page: sign_off(SignOff::a);
    case ListingStop::printed_to_end: sign_off(SignOff::b);
    case ListingStop::quit_at_end: sign_off(SignOff::c);
  }
  return next.first_record;
}

// Every whole record is listed; a partial record at the end of the file is
// not a conference and is left out. The pages say where the listing goes
// on after each row and at the end, and end it.
[[noreturn]] void list_records(Pages& pages, std::int64_t whole_records) {
  Program& run = program();
  LineOutput& out = pages.lines();
  pages.start();
  std::int64_t record_no = 1;
  for (;;) {
    while (record_no <= whole_records) {
      // A page's records are read together as it begins (again when PgUp
      // brings it back), so what it shows is as fresh as its first row.
      if (pages.page_begins()) {
        run.files.begin_page(
            record_no, std::min<std::int64_t>(pages.page_rows(), whole_records - record_no + 1));
      }
      run.files.read_record(record_no, run.record);
      write_row(run.record, run.colours, run.handle, out);
      record_no = go_on(pages.row_written(record_no));
    }
    record_no = go_on(pages.list_ended(record_no));
  }
}

}  // namespace

void run_listing(const Options& options) {
  Program& run = program();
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
  const std::int64_t whole_records = run.files.open_database();
  if (!file_exists(main_config_name, &reason)) {
    report_missing_file(main_config_name, reason);
  }
  run.files.open_main_config();

  if (printer_mode) {
    PrinterPages printer(run.printer);
    list_records(printer, whole_records);
  }
  ConsoleKeys keys(console);
  ScreenPages screen(console, keys, run.colours);
  list_records(screen, whole_records);
}

}  // namespace plixen
