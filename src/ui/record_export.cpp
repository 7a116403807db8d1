#include "ui/record_export.h"

#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "console/glyph_table.h"
#include "ui/coded_text.h"

namespace plixen {

namespace {

using coded::CodedTable;
using coded::Cursor;
using coded::trimmed;

// Worked out once from the PC glyphs. The glyphs are all printable, so
// JSON needs an escape only for the quote and the backslash; the
// control-character escape is kept so that nothing raw below 32 could ever
// pass, whatever the table.
struct ExportGlyphs {
  CodedTable json;  // inside a JSON string
  CodedTable csv;   // in a CSV field
  // The code's glyph holds a comma, a quote or a line break: a CSV field
  // holding it must be quoted.
  std::array<bool, 256> csv_quoted{};

  ExportGlyphs() {
    // Code 0 is no character (an empty cell on the screen): it stays empty.
    for (int code = 1; code < 256; ++code) {
      for (const char c : cp437_glyph(static_cast<std::uint8_t>(code))) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          json[code].add('\\');
          json[code].add(c);
        } else if (byte < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          for (const char e : {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]}) {
            json[code].add(e);
          }
        } else {
          json[code].add(c);
        }
        csv[code].add(c);
        if (c == '"') {
          csv[code].add('"');
        }
        csv_quoted[code] = csv_quoted[code] || c == ',' || c == '"' || c == '\r' || c == '\n';
      }
    }
  }
};

const ExportGlyphs& export_glyphs() {
  static const ExportGlyphs glyphs;
  return glyphs;
}

// Longest text: 32 bytes of a name, each at most six bytes (an escape) plus
// the eight copied at the last; with the rest of a record well inside.
constexpr std::size_t text_bytes = 8 + 32 + 1 + 8;
static_assert(text_bytes * 6 + 8 + 200 < export_record_max_bytes);

[[gnu::always_inline]] inline void put_json_text(Cursor& out, std::string_view field) {
  out.put('"');
  out.put_glyphs(trimmed(field), export_glyphs().json);
  out.put('"');
}

[[gnu::always_inline]] inline void put_csv_text(Cursor& out, std::string_view field) {
  const ExportGlyphs& glyphs = export_glyphs();
  const std::string_view text = trimmed(field);
  bool quoted = false;
  for (const char c : text) {
    quoted = quoted || glyphs.csv_quoted[static_cast<unsigned char>(c)];
  }
  if (quoted) {
    out.put('"');
  }
  out.put_glyphs(text, glyphs.csv);
  if (quoted) {
    out.put('"');
  }
}

// A JSON member's name and what comes before it: "{" before the first,
// "," before the others. Made at compile time, so it goes out in one copy.
template <std::size_t index>
struct JsonKey {
  static constexpr std::string_view name = record_columns[index].export_name;
  static constexpr std::array<char, name.size() + 4> bytes = [] {
    std::array<char, name.size() + 4> key{};
    key[0] = index == 0 ? '{' : ',';
    key[1] = '"';
    std::ranges::copy(name, key.begin() + 2);
    key[name.size() + 2] = '"';
    key[name.size() + 3] = ':';
    return key;
  }();
  static constexpr std::string_view text{bytes.data(), bytes.size()};
};

// A text field as its format writes it.
template <ExportFormat format>
[[gnu::always_inline]] inline void put_text(Cursor& out, std::string_view field) {
  if constexpr (format == ExportFormat::json) {
    put_json_text(out, field);
  } else {
    put_csv_text(out, field);
  }
}

// A column's value as its format writes it, one way for each kind of
// value. The value is the same in both formats but for the handle of an
// unknown kind, JSON's null and CSV's empty field.
template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, ListPlace place) {
  out.put_number(place.number);
}

template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, std::int16_t number) {
  out.put_number(number);
}

template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, std::string_view text) {
  put_text<format>(out, text);
}

template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, Character character) {
  put_text<format>(out, character.view());
}

template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, HandleWord handle) {
  const std::string_view text = handle.text();
  if constexpr (format == ExportFormat::json) {
    if (text.empty()) {
      out.put("null");
    } else {
      // The listing's own ASCII words: nothing in them to escape.
      out.put('"');
      out.put(text);
      out.put('"');
    }
  } else {
    out.put(text);
  }
}

template <ExportFormat format>
[[gnu::always_inline]] inline void put_value(Cursor& out, YesNo flag) {
  out.put(flag.yes ? std::string_view("true") : std::string_view("false"));
}

// One field, with what comes before it: its JSON member name, or the CSV
// comma.
template <ExportFormat format, std::size_t index>
[[gnu::always_inline]] inline void put_field(Cursor& out, std::int64_t number,
                                             const ConferenceRecord& record) {
  if constexpr (format == ExportFormat::json) {
    out.put(JsonKey<index>::text);
  } else if constexpr (index != 0) {
    out.put(',');
  }
  put_value<format>(out, column_value<record_columns[index].value>(number, record));
}

template <std::size_t... index>
void put_json_record(Cursor& out, std::int64_t number, const ConferenceRecord& record,
                     std::index_sequence<index...> /*fields*/) {
  (put_field<ExportFormat::json, index>(out, number, record), ...);
  out.put('}');
}

template <std::size_t... index>
void put_csv_record(Cursor& out, std::int64_t number, const ConferenceRecord& record,
                    std::index_sequence<index...> /*fields*/) {
  (put_field<ExportFormat::csv, index>(out, number, record), ...);
  out.put("\r\n");
}

constexpr auto each_field = std::make_index_sequence<record_columns.size()>();

}  // namespace

std::string_view export_opening(ExportFormat format, bool empty) {
  if (format == ExportFormat::csv) {
    return export_csv_header;
  }
  return empty ? "[" : "[\n";
}

std::string_view export_closing(ExportFormat format, bool empty) {
  if (format == ExportFormat::csv) {
    return {};
  }
  return empty ? "]\n" : "\n]\n";
}

char* write_export_record(ExportFormat format, std::int64_t number, const ConferenceRecord& record,
                          bool first, char* out) {
  Cursor cursor(out);
  if (format == ExportFormat::csv) {
    put_csv_record(cursor, number, record, each_field);
  } else {
    if (!first) {
      cursor.put(",\n");
    }
    put_json_record(cursor, number, record, each_field);
  }
  return cursor.end();
}

}  // namespace plixen
