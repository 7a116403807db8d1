// A record's columns: one table from which the listing's header line, its
// row's pieces and their colours, and the export's fields are laid out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/conference_record.h"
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

// What a column holds: of the record, or of its place in the list.
enum class ColumnValue {
  record,
  long_name,
  qwk_number,
  type,
  file_name,
  handle,
  handle_kind,
  req_val,
  net_flag
};

// How the listing shows a column; one with no header cell it leaves out.
struct ListingCell {
  std::string_view header;  // the column's cell of the header line
  FieldTemplate layout;     // one field, which the value fills
  int ColourScheme::* colour;
  std::string_view yes_text;  // a yes-or-no column's text for yes; no is blanks

  constexpr ListingCell() : layout(""), colour(nullptr) {}
  constexpr ListingCell(std::string_view header_cell, FieldTemplate field_template,
                        int ColourScheme::* colour_slot, std::string_view yes = {})
      : header(header_cell), layout(field_template), colour(colour_slot), yes_text(yes) {}
};

// The cell of a column the listing leaves out.
inline constexpr ListingCell not_listed{};

struct RecordColumn {
  ColumnValue value;
  std::string_view export_name;  // the JSON member's and the CSV column's
  ListingCell listing;
  constexpr bool listed() const { return !listing.header.empty(); }
};

// A record's columns, in the export's order: other programs read the
// fields by it, so it is part of the file format. The listing shows the
// columns that have a header cell, in the same order.
inline constexpr std::array record_columns{
    RecordColumn{ColumnValue::record, "record", not_listed},
    RecordColumn{ColumnValue::long_name, "long_name",
                 ListingCell{"Long Name                       ",
                             FieldTemplate("\\                              \\"),
                             &ColourScheme::colour_name}},
    RecordColumn{ColumnValue::qwk_number, "qwk_number",
                 ListingCell{" QWK ", FieldTemplate("#### "), &ColourScheme::colour_prompt}},
    RecordColumn{ColumnValue::type, "type",
                 ListingCell{" Typ", FieldTemplate("  ! "), &ColourScheme::colour_type}},
    RecordColumn{
        ColumnValue::file_name, "file_name",
        ListingCell{" File     ", FieldTemplate(" \\      \\ "), &ColourScheme::colour_file}},
    RecordColumn{
        ColumnValue::handle, "handle",
        ListingCell{"Handle?    ", FieldTemplate("\\        \\ "), &ColourScheme::colour_handle}},
    RecordColumn{ColumnValue::handle_kind, "handle_kind", not_listed},
    RecordColumn{
        ColumnValue::req_val, "req_val",
        ListingCell{"Net Val", FieldTemplate("\\     \\"), &ColourScheme::colour_alert, "Req Val"}},
    RecordColumn{ColumnValue::net_flag, "net_flag", not_listed},
};

// Each header cell stands over its column's piece, as wide as the template
// (a number that does not fit still grows its piece past the cell).
static_assert(std::ranges::all_of(record_columns, [](const RecordColumn& c) {
  return !c.listed() ||
         (c.listing.header.size() == c.listing.layout.text.size() && c.listing.colour != nullptr);
}));

// How many columns the listing shows: a row's pieces.
inline constexpr std::size_t listing_column_count = static_cast<std::size_t>(
    std::ranges::count_if(record_columns, [](const RecordColumn& c) { return c.listed(); }));

// The listing's columns, left to right, as places in record_columns.
inline constexpr std::array<std::size_t, listing_column_count> listing_columns = [] {
  std::array<std::size_t, listing_column_count> places{};
  std::size_t next = 0;
  for (std::size_t i = 0; i < record_columns.size(); ++i) {
    if (record_columns[i].listed()) {
      places[next++] = i;
    }
  }
  return places;
}();

// The listing's column `piece` (from 0, left to right), and its cell.
constexpr const RecordColumn& listing_column(std::size_t piece) {
  return record_columns[listing_columns[piece]];
}
constexpr const ListingCell& listing_cell(std::size_t piece) {
  return listing_column(piece).listing;
}

// The column that holds `value`.
constexpr const RecordColumn& record_column(ColumnValue value) {
  return *std::ranges::find_if(record_columns,
                               [value](const RecordColumn& c) { return c.value == value; });
}

// "Anonimous" is how the board has always spelt it; operators know it so.
// An unknown kind says nothing about this conference's authors: no text.
inline constexpr std::array<std::string_view, 4> handle_texts{"Handle", "Real Name", "Anonimous",
                                                              ""};
inline constexpr std::size_t unknown_handle = 3;

constexpr std::size_t handle_index(std::int16_t handle_kind) {
  return handle_kind >= 0 && handle_kind < static_cast<std::int16_t>(unknown_handle)
             ? static_cast<std::size_t>(handle_kind)
             : unknown_handle;
}

// The "Handle?" text of a handle kind: empty for a kind it does not know.
constexpr std::string_view handle_text_for(std::int16_t handle_kind) {
  return handle_texts[handle_index(handle_kind)];
}

// A column's value, by its kind. Each writer lays out each kind in its own
// way, so a column of a kind they know is added in this file alone. Besides
// these, a number of the record is an std::int16_t and a text field (padded
// with blanks or code 0) an std::string_view.
struct ListPlace {  // the record's place in the list, from 1
  std::int64_t number;
};
struct Character {
  char code;
  std::string_view view() const { return {&code, 1}; }
};
struct HandleWord {  // one of handle_texts
  std::size_t index;
  constexpr std::string_view text() const { return handle_texts[index]; }
};
struct YesNo {
  bool yes;
};

// Column `value` of record `place` (from 1) in the list.
template <ColumnValue value>
[[gnu::always_inline]] constexpr auto column_value(std::int64_t place,
                                                   const ConferenceRecord& record) {
  if constexpr (value == ColumnValue::record) {
    return ListPlace{place};
  } else if constexpr (value == ColumnValue::long_name) {
    return record.long_name();
  } else if constexpr (value == ColumnValue::qwk_number) {
    return record.qwk_number();
  } else if constexpr (value == ColumnValue::type) {
    return Character{static_cast<char>(record.conf_type())};
  } else if constexpr (value == ColumnValue::file_name) {
    return record.file_name();
  } else if constexpr (value == ColumnValue::handle) {
    return HandleWord{handle_index(record.handle_kind())};
  } else if constexpr (value == ColumnValue::handle_kind) {
    return record.handle_kind();
  } else if constexpr (value == ColumnValue::req_val) {
    return YesNo{record.net_flag() != 0};
  } else {
    static_assert(value == ColumnValue::net_flag);
    return record.net_flag();
  }
}

namespace detail {

inline constexpr std::size_t header_size = [] {
  std::size_t size = 0;
  for (std::size_t piece = 0; piece < listing_column_count; ++piece) {
    size += listing_cell(piece).header.size();
  }
  return size;
}();

inline constexpr std::array<char, header_size> header_bytes = [] {
  std::array<char, header_size> bytes{};
  char* at = bytes.data();
  for (std::size_t piece = 0; piece < listing_column_count; ++piece) {
    at = std::ranges::copy(listing_cell(piece).header, at).out;
  }
  return bytes;
}();

}  // namespace detail

// The column header: the columns' cells side by side.
inline constexpr std::string_view header_line{detail::header_bytes.data(),
                                              detail::header_bytes.size()};

}  // namespace plixen
