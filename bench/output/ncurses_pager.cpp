// The same paging as plixen's screen listing, drawn through ncurses: the
// yardstick for how many bytes a page takes. It reads database.cfg and
// main.cfg from the current directory and shows the same header, rows,
// prompts and sign-off banners in the same cells and colours; ncurses works
// out what to send on each refresh (before every key wait and at the end).
//
// Record fields are shown byte by byte as PC glyphs; the control-code
// treatment of the PC screen is left out, since the benchmark's board holds
// none.
#include <curses.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "app/sign_off.h"
#include "console/terminal_writer.h"
#include "data/conference_record.h"
#include "ui/colour_scheme.h"
#include "ui/listing_lines.h"

namespace {

using plixen::ColourScheme;
using plixen::ConferenceRecord;

constexpr int key_enter = 13;
constexpr int key_esc = 27;
constexpr int key_q = 1;
constexpr int key_pgup = 73;
constexpr int key_other_extended = 1000;

// On an entry with fewer than sixteen colours a bright foreground is its
// base colour in bold, as ncurses programs draw it there.
bool bright_by_bold = false;

// PC colour numbers to the terminal's palette (red and blue, yellow and cyan swap).
short palette(int pc) {
  static constexpr short from_pc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return static_cast<short>(from_pc[pc & 7] + ((pc & 8) != 0 && !bright_by_bold ? 8 : 0));
}

attr_t attributes_of(int foreground) {
  return (foreground >= 16 ? A_BLINK : A_NORMAL) |
         ((foreground & 8) != 0 && bright_by_bold ? A_BOLD : A_NORMAL);
}

short pair_of(int foreground, int background) {
  return static_cast<short>(1 + (foreground & 15) + 16 * (background & 7));
}

// The PC screen's operations over ncurses' standard screen.
class Screen {
 public:
  void clear_screen() {
    // Erased cells take the current colours, blinking included, as on the
    // PC (where ncurses can, it still clears with an erase).
    bkgdset(static_cast<chtype>(' ') | COLOR_PAIR(pair_of(foreground_, background_)) |
            attributes_of(foreground_));
    erase();
    bkgdset(' ');  // the background's attributes would be added to every later character
    row_ = 0;
    col_ = 0;
  }
  void set_colour(int foreground) { foreground_ = foreground & 31; }
  void set_colour(int foreground, int background) {
    foreground_ = foreground & 31;
    background_ = background & 15;
  }
  void move_cursor(int row, int col) {
    row_ = row - 1;
    col_ = col - 1;
  }
  void write_text(std::string_view text) {
    const attr_t attributes = attributes_of(foreground_);
    const short pair = pair_of(foreground_, background_);
    for (const char c : text) {
      const std::string_view glyph = plixen::cp437_glyph(static_cast<std::uint8_t>(c));
      wchar_t wide[2] = {L' ', L'\0'};
      std::mbstate_t state{};
      if (std::mbrtowc(&wide[0], glyph.data(), glyph.size(), &state) > glyph.size()) {
        wide[0] = L'?';
      }
      cchar_t cell;
      setcchar(&cell, wide, attributes, pair, nullptr);
      mvadd_wch(row_, col_, &cell);
      ++col_;
    }
  }
  void new_line() {
    ++row_;
    col_ = 0;
  }

 private:
  int row_ = 0;
  int col_ = 0;
  int foreground_ = 7;
  int background_ = 0;
};

// Keys as plixen's prompts take them; the refresh happens in getch.
int get_key() {
  for (;;) {
    const int key = getch();
    if (key == '\r' || key == '\n') return key_enter;
    if (key == 27) return key_esc;
    if (key == 'q' || key == 'Q') return key_q;
    if (key == KEY_PPAGE) return key_pgup;
    if (key >= KEY_MIN) return key_other_extended;
  }
}

// A template's field filled with a value, as the listing lays out a row.
std::string string_field(int width, std::string_view value) {
  std::string out(value.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

std::string number_field(std::int16_t value) {
  const std::string digits = std::to_string(value);
  if (digits.size() > 4) return "%" + digits;
  return std::string(4 - digits.size(), ' ') + digits;
}

class Pager {
 public:
  Pager(std::string database, const ColourScheme& colours)
      : database_(std::move(database)), colours_(colours),
        whole_records_(static_cast<long>(database_.size()) / plixen::conference_record_size) {}

  int run() {
    show_screen_header();
    long record_no = 1;
    for (;;) {
      if (record_no <= whole_records_) {
        write_row(record(record_no));
        if (++screen_lines_ == 20 && !page_prompt(record_no)) {
          return sign_off(plixen::banner_552, colours_.colour_handle, plixen::credit_line,
                          colours_.colour_prompt);
        }
        ++record_no;
        if (record_no <= whole_records_) continue;
      }
      if (!end_prompt(record_no)) {
        return sign_off(plixen::banner_560, colours_.colour_handle, plixen::second_credit_line,
                        colours_.colour_prompt);
      }
    }
  }

 private:
  ConferenceRecord record(long record_no) const {
    ConferenceRecord r;
    const auto offset = static_cast<std::size_t>(record_no - 1) * plixen::conference_record_size;
    for (std::size_t i = 0; i < r.bytes.size() && offset + i < database_.size(); ++i) {
      r.bytes[i] = static_cast<std::uint8_t>(database_[offset + i]);
    }
    return r;
  }

  void show_screen_header() {
    screen_.clear_screen();
    screen_.set_colour(colours_.colour_name);
    screen_.write_text(plixen::header_line);
    screen_.new_line();
    screen_.new_line();
    screen_lines_ = 0;
  }

  void write_row(const ConferenceRecord& r) {
    switch (r.handle_kind()) {
      case 0: handle_text_ = "Handle"; break;
      case 1: handle_text_ = "Real Name"; break;
      case 2: handle_text_ = "Anonimous"; break;
      default: break;
    }
    const char type = static_cast<char>(r.conf_type());
    piece(colours_.colour_name, string_field(32, r.long_name()));
    piece(colours_.colour_prompt, number_field(r.qwk_number()) + " ");
    piece(colours_.colour_type, std::string("  ") + type + " ");
    std::string file = " ";
    file += r.file_name();
    file += ' ';
    piece(colours_.colour_file, file);
    piece(colours_.colour_handle, string_field(10, handle_text_) + " ");
    piece(colours_.colour_alert, string_field(7, r.net_flag() != 0 ? "Req Val" : ""));
    screen_.new_line();
  }

  void piece(int colour, const std::string& text) {
    screen_.set_colour(colour);
    screen_.write_text(text);
  }

  // false: Esc, sign off.
  bool page_prompt(long& record_no) {
    screen_.set_colour(colours_.colour_prompt);
    screen_.move_cursor(24, 1);
    if (at_top_) {
      screen_.write_text("Top Of List: Any key to continue ");
      at_top_ = false;
    } else {
      screen_.write_text("Any key to continue or");
      screen_.set_colour(colours_.colour_name + colours_.colour_blink);
      screen_.write_text(" PgUp ");
    }
    const int key = get_key();
    if (key == key_pgup) {
      record_no -= 40;
      if (record_no < 1) {
        record_no = 0;
        at_top_ = true;
      }
    }
    if (key == key_esc) return false;
    show_screen_header();
    return true;
  }

  bool end_prompt(long& record_no) {
    for (;;) {
      screen_.set_colour(colours_.colour_prompt);
      screen_.move_cursor(24, 1);
      screen_.write_text("End of file: (Esc) to quit or");
      screen_.set_colour(colours_.colour_name);
      screen_.write_text(" PgUp ");
      const int key = get_key();
      if (key == key_pgup) {
        record_no -= 40;
        if (record_no < 1) {
          record_no = 1;
          at_top_ = true;
        }
      }
      if (record_no <= whole_records_) {
        show_screen_header();
        return true;
      }
      if (key == key_esc) return false;
    }
  }

  int sign_off(std::string_view first, int first_colour, std::string_view second,
               int second_colour) {
    screen_.clear_screen();
    screen_.set_colour(first_colour);
    screen_.write_text(first);
    screen_.new_line();
    screen_.set_colour(second_colour);
    screen_.write_text(second);
    screen_.new_line();
    screen_.set_colour(7, 0);
    refresh();
    endwin();
    return 0;
  }

  std::string database_;
  ColourScheme colours_;
  long whole_records_;  // every whole record is listed
  Screen screen_;
  int screen_lines_ = 0;
  bool at_top_ = true;
  std::string handle_text_;
};

bool read_file(const char* name, std::string& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  std::string database;
  std::string main_config;
  if (!read_file("database.cfg", database) || !read_file("main.cfg", main_config)) {
    std::fputs("database.cfg or main.cfg not found\n", stderr);
    return 1;
  }
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);  // plixen's pause for a lone Esc
  curs_set(0);
  start_color();
  bright_by_bold = COLORS < 16;
  // Every colour is set explicitly; with the terminal's defaults declared
  // usable, ncurses also leaves the last line alone when it ends.
  use_default_colors();
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      init_pair(pair_of(foreground, background), palette(foreground), palette(background));
    }
  }
  return Pager(std::move(database), plixen::colour_mode_scheme).run();
}
