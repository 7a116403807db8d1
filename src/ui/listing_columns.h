// The listing's columns: one table from which the header line, the row's
// pieces and their colours are laid out. A column is added here, and in
// the row writer where its value is taken from the record.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "ui/colour_scheme.h"

namespace plixen {

enum class FieldKind { none, text, character, number };

// Where a template's one field lies; everything around it is literal.
struct Field {
  FieldKind kind = FieldKind::none;
  std::size_t begin = 0;
  std::size_t width = 0;
};

constexpr Field find_field(std::string_view field_template) {
  for (std::size_t i = 0; i < field_template.size(); ++i) {
    switch (field_template[i]) {
      case '\\': {
        const std::size_t close = field_template.find('\\', i + 1);
        if (close == std::string_view::npos) {
          // A lone backslash is no field; it stays a literal.
          continue;
        }
        return {FieldKind::text, i, close - i + 1};
      }
      case '!': return {FieldKind::character, i, 1};
      case '#': {
        std::size_t end = i;
        while (end < field_template.size() && field_template[end] == '#') {
          ++end;
        }
        return {FieldKind::number, i, end - i};
      }
      default: break;
    }
  }
  return {};
}

// The numbers whose digits and sign fit in `width` columns.
struct NumberRange {
  int least = 1;  // none fit in no columns
  int largest = 0;
  constexpr bool holds(int value) const { return value >= least && value <= largest; }
};

constexpr NumberRange fitting_numbers(std::size_t width) {
  NumberRange range;
  if (width == 0) {
    return range;
  }
  // Past six columns every int16_t fits.
  range.largest = 9;
  for (std::size_t i = 1; i < std::min<std::size_t>(width, 6); ++i) {
    range.largest = range.largest * 10 + 9;
  }
  // A minus sign takes a column of its own.
  range.least = -(range.largest / 10);
  return range;
}

// A template with its field found once: at compile time for the stored ones.
struct FieldTemplate {
  std::string_view text;
  Field field;
  NumberRange fitting;  // of a number field
  constexpr explicit FieldTemplate(std::string_view t)
      : text(t), field(find_field(t)), fitting(fitting_numbers(field.width)) {}
};

// What of a record a column shows.
enum class ColumnValue { long_name, qwk_number, conf_type, file_name, handle, net };

struct ListingColumn {
  ColumnValue value;
  std::string_view header;  // the column's cell of the header line
  FieldTemplate layout;     // one field, which the value fills
  int ColourScheme::* colour;
};

inline constexpr std::array listing_columns{
    ListingColumn{ColumnValue::long_name, "Long Name                       ",
                  FieldTemplate("\\                              \\"), &ColourScheme::colour_name},
    ListingColumn{ColumnValue::qwk_number, " QWK ", FieldTemplate("#### "),
                  &ColourScheme::colour_prompt},
    ListingColumn{ColumnValue::conf_type, " Typ", FieldTemplate("  ! "),
                  &ColourScheme::colour_type},
    ListingColumn{ColumnValue::file_name, " File     ", FieldTemplate(" \\      \\ "),
                  &ColourScheme::colour_file},
    ListingColumn{ColumnValue::handle, "Handle?    ", FieldTemplate("\\        \\ "),
                  &ColourScheme::colour_handle},
    ListingColumn{ColumnValue::net, "Net Val", FieldTemplate("\\     \\"),
                  &ColourScheme::colour_alert},
};

// Each header cell stands over its column's piece, as wide as the template
// (a number that does not fit still grows its piece past the cell).
static_assert(std::ranges::all_of(listing_columns, [](const ListingColumn& c) {
  return c.header.size() == c.layout.text.size();
}));

// The column that shows `value`.
constexpr const ListingColumn& listing_column(ColumnValue value) {
  return *std::ranges::find_if(listing_columns,
                               [value](const ListingColumn& c) { return c.value == value; });
}

namespace detail {

inline constexpr std::size_t header_size = [] {
  std::size_t size = 0;
  for (const ListingColumn& column : listing_columns) {
    size += column.header.size();
  }
  return size;
}();

inline constexpr std::array<char, header_size> header_bytes = [] {
  std::array<char, header_size> bytes{};
  char* at = bytes.data();
  for (const ListingColumn& column : listing_columns) {
    at = std::ranges::copy(column.header, at).out;
  }
  return bytes;
}();

}  // namespace detail

// The column header: the columns' cells side by side.
inline constexpr std::string_view header_line{detail::header_bytes.data(),
                                              detail::header_bytes.size()};

}  // namespace plixen
