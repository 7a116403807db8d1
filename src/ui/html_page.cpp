#include "ui/html_page.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "console/glyph_table.h"
#include "ui/coded_text.h"
#include "ui/record_columns.h"

namespace plixen {

namespace {

// The PC's sixteen text colours as the colour display shows them.
constexpr std::array<std::string_view, 16> pc_palette{
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// A colour slot and the class its cells carry; a row's markup names slots,
// never colours, so that the style sheet alone tells colour from
// monochrome.
struct SlotClass {
  int ColourScheme::* colour;
  std::string_view name;
};

constexpr std::array slot_classes{
    SlotClass{&ColourScheme::colour_name, "name"},
    SlotClass{&ColourScheme::colour_prompt, "prompt"},
    SlotClass{&ColourScheme::colour_type, "type"},
    SlotClass{&ColourScheme::colour_alert, "alert"},
    SlotClass{&ColourScheme::colour_file, "file"},
    SlotClass{&ColourScheme::colour_handle, "handle"},
};

constexpr std::string_view slot_class(int ColourScheme::* colour) {
  return std::ranges::find(slot_classes, colour, &SlotClass::colour)->name;
}

static_assert(std::ranges::all_of(listing_columns, [](std::size_t place) {
  const int ColourScheme::* const colour = record_columns[place].listing.colour;
  return std::ranges::find(slot_classes, colour, &SlotClass::colour) != slot_classes.end();
}));

// A column's title: its header cell without the blanks that lay it out.
constexpr std::string_view column_title(const ListingCell& cell) {
  std::string_view title = cell.header;
  title.remove_prefix(std::min(title.find_first_not_of(' '), title.size()));
  title.remove_suffix(title.size() - (title.find_last_not_of(' ') + 1));
  return title;
}

using coded::CodedTable;
using coded::Cursor;
using coded::trimmed;

// One PC code as it stands in the page's text: its glyph, with the five
// characters that mean something in markup written as references.
struct HtmlGlyphs {
  CodedTable coded;

  HtmlGlyphs() {
    // Code 0 is no character (an empty cell on the screen): it stays empty.
    for (int code = 1; code < 256; ++code) {
      for (const char c : cp437_glyph(static_cast<std::uint8_t>(code))) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
          case '<': coded[code].add("&lt;"); break;
          case '>': coded[code].add("&gt;"); break;
          case '&': coded[code].add("&amp;"); break;
          case '"': coded[code].add("&quot;"); break;
          case '\'': coded[code].add("&#39;"); break;
          default:
            // The glyphs are all printable; a control character is no text
            // in a page, so none could pass raw whatever the table held.
            coded[code].add(byte < 0x20 || byte == 0x7F ? std::string_view("\xEF\xBF\xBD")
                                                        : std::string_view(&c, 1));
        }
      }
    }
  }
};

const HtmlGlyphs& html_glyphs() {
  static const HtmlGlyphs glyphs;
  return glyphs;
}

// Longest row: 41 bytes of names, each at most six bytes escaped plus the
// eight copied at the last, and the markup of six cells well inside.
static_assert(41 * 6 + 8 + 6 * 40 + 16 < html_record_max_bytes);

// A cell's text: what the export gives for the column's value, by its
// kind. The listing's own words need nothing escaped.
[[gnu::always_inline]] inline void put_cell_text(Cursor& out, std::string_view text,
                                                 const ListingCell& /*cell*/) {
  out.put_glyphs(trimmed(text), html_glyphs().coded);
}
[[gnu::always_inline]] inline void put_cell_text(Cursor& out, std::int16_t number,
                                                 const ListingCell& /*cell*/) {
  out.put_number(number);
}
[[gnu::always_inline]] inline void put_cell_text(Cursor& out, Character character,
                                                 const ListingCell& /*cell*/) {
  out.put_glyphs(trimmed(character.view()), html_glyphs().coded);
}
[[gnu::always_inline]] inline void put_cell_text(Cursor& out, HandleWord word,
                                                 const ListingCell& /*cell*/) {
  out.put(word.text());
}
// A yes-or-no column says yes with the listing's word and no with nothing,
// as the screen does.
[[gnu::always_inline]] inline void put_cell_text(Cursor& out, YesNo answer,
                                                 const ListingCell& cell) {
  if (answer.yes) {
    out.put(cell.yes_text);
  }
}

// What stands before a column's text: the end of the cell before it (or
// the row's start) and the cell's opening with its slot's class. Made at
// compile time, so that it goes out in one copy of a known size.
template <std::size_t index>
struct CellOpening {
  static constexpr std::string_view lead = index == 0 ? "<tr><td class=\"" : "</td><td class=\"";
  static constexpr std::string_view name = slot_class(listing_cell(index).colour);
  static constexpr std::array<char, lead.size() + name.size() + 2> bytes = [] {
    std::array<char, lead.size() + name.size() + 2> opening{};
    char* at = std::ranges::copy(lead, opening.begin()).out;
    at = std::ranges::copy(name, at).out;
    *at++ = '"';
    *at = '>';
    return opening;
  }();
  static constexpr std::string_view text{bytes.data(), bytes.size()};
};

template <std::size_t... index>
void put_row(Cursor& out, const ConferenceRecord& record, std::index_sequence<index...> /*cells*/) {
  ((out.put(CellOpening<index>::text),
    put_cell_text(out, column_value<listing_column(index).value>(0, record), listing_cell(index))),
   ...);
  out.put("</td></tr>\n");
}

// A rule for the cells in PC colour `colour`: emphasis where the screen
// would blink (16 and up), as nothing on the page blinks.
std::string colour_rule(std::string_view selector, int colour) {
  std::string rule(selector);
  rule += "{color:";
  rule += pc_palette[static_cast<std::size_t>(colour) % pc_palette.size()];
  if (colour >= 16) {
    rule += ";font-weight:bold";
  }
  rule += "}\n";
  return rule;
}

std::string style_sheet(const ColourScheme& colours) {
  std::string sheet =
      "html{background:#000000;color:#aaaaaa}\n"
      "body{margin:1em;font-family:monospace,monospace}\n"
      "table{border-collapse:collapse}\n"
      "caption{text-align:left;padding-bottom:1em}\n"
      "th{text-align:left;font-weight:normal}\n"
      "th,td{padding:0 2ch 0 0;white-space:pre;vertical-align:top}\n";
  // The header, as on the screen, in the long name's colour.
  sheet += colour_rule("caption,th", colours.colour_name);
  for (const SlotClass& slot : slot_classes) {
    std::string selector = ".";
    selector += slot.name;
    sheet += colour_rule(selector, colours.*slot.colour);
  }
  return sheet;
}

// SHA-256 as FIPS 180-4 defines it.
std::array<std::uint8_t, 32> sha256(std::string_view text) {
  static constexpr std::array<std::uint32_t, 64> k{
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string message(text);
  const std::uint64_t bits = static_cast<std::uint64_t>(text.size()) * 8;
  message += '\x80';
  while (message.size() % 64 != 56) {
    message += '\0';
  }
  for (int shift = 56; shift >= 0; shift -= 8) {
    message += static_cast<char>((bits >> shift) & 0xFF);
  }
  const auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
      for (std::size_t j = 0; j < 4; ++j) {
        w[i] = (w[i] << 8) | static_cast<std::uint8_t>(message[block + i * 4 + j]);
      }
    }
    for (std::size_t i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = h;
    for (std::size_t i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
      const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + ch + k[i] + w[i];
      const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
      const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      std::ranges::copy_backward(v.begin(), v.end() - 1, v.end());
      v[4] += t1;
      v[0] = t1 + s0 + maj;
    }
    for (std::size_t i = 0; i < 8; ++i) {
      h[i] += v[i];
    }
  }
  std::array<std::uint8_t, 32> digest{};
  for (std::size_t i = 0; i < 32; ++i) {
    digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
  }
  return digest;
}

std::string base64(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= bytes[i + 2];
    for (std::size_t j = 0; j < 4; ++j) {
      text += j <= left ? alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return text;
}

}  // namespace

std::string csp_sha256(std::string_view text) {
  std::string source = "sha256-";
  source += base64(sha256(text));
  return source;
}

std::string html_opening(const ColourScheme& colours) {
  const std::string sheet = style_sheet(colours);
  std::string page =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      // Before anything it governs. The page runs nothing and loads
      // nothing: its one style sheet is allowed by its digest alone.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; "
      "style-src '";
  page += csp_sha256(sheet);
  page +=
      "'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Conferences</title>\n"
      "<style>";
  page += sheet;
  page +=
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<table>\n"
      "<caption>Conferences</caption>\n"
      "<thead>\n"
      "<tr>";
  for (std::size_t piece = 0; piece < listing_column_count; ++piece) {
    page += "<th scope=\"col\">";
    page += column_title(listing_cell(piece));
    page += "</th>";
  }
  page +=
      "</tr>\n"
      "</thead>\n"
      "<tbody>\n";
  return page;
}

std::string_view html_closing() {
  return "</tbody>\n"
         "</table>\n"
         "</body>\n"
         "</html>\n";
}

char* write_html_record(const ConferenceRecord& record, char* out) {
  Cursor cursor(out);
  put_row(cursor, record, std::make_index_sequence<listing_column_count>());
  return cursor.end();
}

}  // namespace plixen
