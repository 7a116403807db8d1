#include "ui/record_export.h"

#include <array>
#include <charconv>

#include "console/glyph_table.h"
#include "ui/listing_lines.h"

namespace plixen {

namespace {

// Each PC code as it stands inside a JSON string and inside a CSV field,
// worked out once. The PC glyphs are all printable, so JSON needs an escape
// only for the quote and the backslash; the control-character escape is
// kept so that nothing raw below 32 could ever pass, whatever the table.
struct ExportGlyphs {
  std::array<std::string, 256> json;
  std::array<std::string, 256> csv;
  // The code's glyph holds a comma, a quote or a line break: the CSV field
  // must be quoted.
  std::array<bool, 256> csv_quoted{};

  ExportGlyphs() {
    for (int code = 1; code < 256; ++code) {
      const std::string_view glyph = cp437_glyph(static_cast<std::uint8_t>(code));
      for (const char c : glyph) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          json[code] += '\\';
          json[code] += c;
        } else if (byte < 0x20) {
          static constexpr char hex[] = "0123456789abcdef";
          json[code] += "\\u00";
          json[code] += hex[byte >> 4];
          json[code] += hex[byte & 0xF];
        } else {
          json[code] += c;
        }
        csv[code] += c;
        if (c == '"') {
          csv[code] += '"';
        }
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
          csv_quoted[code] = true;
        }
      }
    }
  }
};

const ExportGlyphs& export_glyphs() {
  static const ExportGlyphs glyphs;
  return glyphs;
}

// The field up to its last byte that is neither a blank nor code 0: what
// follows is padding, not part of the name.
std::string_view trimmed(std::string_view field) {
  std::size_t end = field.size();
  while (end > 0 && (field[end - 1] == ' ' || field[end - 1] == '\0')) {
    --end;
  }
  return field.substr(0, end);
}

void append_number(std::string& out, std::int64_t value) {
  std::array<char, 24> digits;
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void append_glyphs(std::string& out, std::string_view text,
                   const std::array<std::string, 256>& table) {
  for (const char c : text) {
    // Code 0 is no character; an empty cell on the screen, nothing here.
    if (c != '\0') {
      out += table[static_cast<unsigned char>(c)];
    }
  }
}

void append_json_text(std::string& out, std::string_view field) {
  out += '"';
  append_glyphs(out, trimmed(field), export_glyphs().json);
  out += '"';
}

void append_csv_text(std::string& out, std::string_view field) {
  const ExportGlyphs& glyphs = export_glyphs();
  const std::string_view text = trimmed(field);
  bool quoted = false;
  for (const char c : text) {
    quoted = quoted || glyphs.csv_quoted[static_cast<unsigned char>(c)];
  }
  if (quoted) {
    out += '"';
  }
  append_glyphs(out, text, glyphs.csv);
  if (quoted) {
    out += '"';
  }
}

void append_json_record(std::string& out, std::int64_t number, const ConferenceRecord& record) {
  const char type = static_cast<char>(record.conf_type());
  const std::string_view handle = handle_text_for(record.handle_kind());
  out += "{\"record\":";
  append_number(out, number);
  out += ",\"long_name\":";
  append_json_text(out, record.long_name());
  out += ",\"qwk_number\":";
  append_number(out, record.qwk_number());
  out += ",\"type\":";
  append_json_text(out, std::string_view(&type, 1));
  out += ",\"file_name\":";
  append_json_text(out, record.file_name());
  out += ",\"handle\":";
  if (handle.empty()) {
    out += "null";
  } else {
    // The listing's own ASCII words: nothing in them to escape.
    out += '"';
    out += handle;
    out += '"';
  }
  out += ",\"handle_kind\":";
  append_number(out, record.handle_kind());
  out += record.net_flag() != 0 ? ",\"req_val\":true" : ",\"req_val\":false";
  out += ",\"net_flag\":";
  append_number(out, record.net_flag());
  out += '}';
}

void append_csv_record(std::string& out, std::int64_t number, const ConferenceRecord& record) {
  const char type = static_cast<char>(record.conf_type());
  append_number(out, number);
  out += ',';
  append_csv_text(out, record.long_name());
  out += ',';
  append_number(out, record.qwk_number());
  out += ',';
  append_csv_text(out, std::string_view(&type, 1));
  out += ',';
  append_csv_text(out, record.file_name());
  out += ',';
  // An unknown kind has no name: an empty field, as JSON's null.
  out += handle_text_for(record.handle_kind());
  out += ',';
  append_number(out, record.handle_kind());
  out += record.net_flag() != 0 ? ",true," : ",false,";
  append_number(out, record.net_flag());
  out += "\r\n";
}

}  // namespace

// Every glyph takes at most three bytes, six when escaped or doubled
// ("\\" is two, a doubled quote two), so 41 text bytes and the rest of a
// record stay far below the room promised.
static_assert(41 * 6 + 2 * 3 + 200 < export_record_max_bytes);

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

void append_export_record(ExportFormat format, std::int64_t number, const ConferenceRecord& record,
                          bool first, std::string& out) {
  if (format == ExportFormat::csv) {
    append_csv_record(out, number, record);
    return;
  }
  if (!first) {
    out += ",\n";
  }
  append_json_record(out, number, record);
}

}  // namespace plixen
