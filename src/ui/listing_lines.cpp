#include "ui/listing_lines.h"

#include <string>

namespace plixen {

namespace {

// The stored templates of a row's six pieces, one field each.
constexpr std::string_view name_template = "\\                              \\";
constexpr std::string_view qwk_template = "#### ";
constexpr std::string_view type_template = "  ! ";
constexpr std::string_view file_template = " \\      \\ ";
constexpr std::string_view handle_template = "\\        \\ ";
constexpr std::string_view net_template = "\\     \\";

enum class FieldKind { none, text, character, number };

// Where a template's one field lies; everything around it is literal.
struct Field {
  FieldKind kind = FieldKind::none;
  std::size_t begin = 0;
  std::size_t width = 0;
};

Field find_field(std::string_view field_template) {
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
      case '!':
        return {FieldKind::character, i, 1};
      case '#': {
        std::size_t end = i;
        while (end < field_template.size() && field_template[end] == '#') {
          ++end;
        }
        return {FieldKind::number, i, end - i};
      }
      default:
        break;
    }
  }
  return {};
}

// Right-aligned in the field; when it needs more room than the field has,
// "%" and the whole value instead, and the piece grows.
void put_right(std::string& out, std::string_view value, std::size_t width) {
  if (value.size() > width) {
    out += '%';
    out += value;
    return;
  }
  out.append(width - value.size(), ' ');
  out += value;
}

// From the left, cut at the field's width or filled with blanks up to it.
// Every byte counts as it is, blanks and code 0 included.
void put_left(std::string& out, std::string_view value, std::size_t width) {
  const std::string_view shown = value.substr(0, width);
  out += shown;
  out.append(width - shown.size(), ' ');
}

std::string lay_out(std::string_view field_template, std::string_view value) {
  const Field field = find_field(field_template);
  if (field.kind == FieldKind::none) {
    return std::string(field_template);
  }
  std::string out(field_template.substr(0, field.begin));
  if (field.kind == FieldKind::number) {
    put_right(out, value, field.width);
  } else {
    put_left(out, value, field.width);
  }
  out += field_template.substr(field.begin + field.width);
  return out;
}

// "Anonimous" is how the board has always spelt it; operators know it so.
std::string_view handle_text_for(std::int16_t handle_kind) {
  switch (handle_kind) {
    case 0:
      return "Handle";
    case 1:
      return "Real Name";
    case 2:
      return "Anonimous";
    default:
      // An unknown kind says nothing about this conference's authors, and
      // the previous row's text belongs to another conference: blanks.
      return {};
  }
}

}  // namespace

std::string apply_template(std::string_view field_template, std::string_view value) {
  return lay_out(field_template, value);
}

std::string apply_template(std::string_view field_template, std::int16_t value) {
  return lay_out(field_template, std::to_string(value));
}

void write_header_lines(LineOutput& out) {
  // A negative colour keeps the one in force: the caller has chosen it.
  out.piece(-1, header_line);
  out.end_line();
  out.end_line();
}

void write_row(const ConferenceRecord& record, const ColourScheme& colours, HandleText& handle,
               LineOutput& out) {
  const std::string_view net_text = record.net_flag() != 0 ? "Req Val" : "";
  handle.text = handle_text_for(record.handle_kind());
  const char conf_type = static_cast<char>(record.conf_type());

  out.piece(colours.colour_name, apply_template(name_template, record.long_name()));
  out.piece(colours.colour_prompt, apply_template(qwk_template, record.qwk_number()));
  out.piece(colours.colour_type, apply_template(type_template, std::string_view(&conf_type, 1)));
  out.piece(colours.colour_file, apply_template(file_template, record.file_name()));
  out.piece(colours.colour_handle, apply_template(handle_template, handle.text));
  out.piece(colours.colour_alert, apply_template(net_template, net_text));
  out.end_line();
}

}  // namespace plixen
