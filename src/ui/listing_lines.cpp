#include "ui/listing_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace plixen {

namespace {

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

// A template with its field found once: at compile time for the stored ones.
struct FieldTemplate {
  std::string_view text;
  Field field;
  constexpr explicit FieldTemplate(std::string_view t) : text(t), field(find_field(t)) {}
};

// The stored templates of a row's six pieces, one field each.
constexpr FieldTemplate name_template("\\                              \\");
constexpr FieldTemplate qwk_template("#### ");
constexpr FieldTemplate type_template("  ! ");
constexpr FieldTemplate file_template(" \\      \\ ");
constexpr FieldTemplate handle_template("\\        \\ ");
constexpr FieldTemplate net_template("\\     \\");

// A piece laid out in place, so that a row costs no heap allocation. It
// never writes past its end; the stored templates are sized below to fit.
class PieceBuffer {
 public:
  static constexpr std::size_t capacity = 64;

  void append(std::string_view text) {
    const std::size_t n = std::min(text.size(), capacity - size_);
    std::copy_n(text.data(), n, bytes_.data() + size_);
    size_ += n;
  }
  void append(std::size_t count, char c) {
    const std::size_t n = std::min(count, capacity - size_);
    std::fill_n(bytes_.data() + size_, n, c);
    size_ += n;
  }
  void push_back(char c) { append(1, c); }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, capacity> bytes_;
  std::size_t size_ = 0;
};

// The longest piece a template makes: a text field is cut at its width, and
// a number field grows by at most "%" and six characters ("-32768").
constexpr std::size_t longest_piece(const FieldTemplate& stored) {
  return stored.text.size() + (stored.field.kind == FieldKind::number ? 7 : 0);
}
static_assert(std::max({longest_piece(name_template), longest_piece(qwk_template),
                        longest_piece(type_template), longest_piece(file_template),
                        longest_piece(handle_template), longest_piece(net_template)}) <=
              PieceBuffer::capacity);

// The layout functions are inlined at each stored template, so that its
// literal parts and field width are constants and the copies fixed-size.

// Right-aligned in the field; when it needs more room than the field has,
// "%" and the whole value instead, and the piece grows.
template <typename Out>
[[gnu::always_inline]] inline void put_right(Out& out, std::string_view value, std::size_t width) {
  if (value.size() > width) {
    out.push_back('%');
    out.append(value);
    return;
  }
  out.append(width - value.size(), ' ');
  out.append(value);
}

// From the left, cut at the field's width or filled with blanks up to it.
// Every byte counts as it is, blanks and code 0 included.
template <typename Out>
[[gnu::always_inline]] inline void put_left(Out& out, std::string_view value, std::size_t width) {
  const std::string_view shown = value.substr(0, width);
  out.append(shown);
  out.append(width - shown.size(), ' ');
}

template <typename Out>
[[gnu::always_inline]] inline void lay_out(Out& out, const FieldTemplate& stored,
                                           std::string_view value) {
  const Field& field = stored.field;
  if (field.kind == FieldKind::none) {
    out.append(stored.text);
    return;
  }
  out.append(stored.text.substr(0, field.begin));
  if (field.kind == FieldKind::number) {
    put_right(out, value, field.width);
  } else {
    put_left(out, value, field.width);
  }
  out.append(stored.text.substr(field.begin + field.width));
}

// The decimal digits of a number, and a minus sign before them if negative.
struct NumberText {
  std::array<char, 8> digits;
  std::size_t size = 0;
  explicit NumberText(std::int16_t value) {
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    size = static_cast<std::size_t>(result.ptr - digits.data());
  }
  std::string_view view() const { return {digits.data(), size}; }
};

// One piece of a row, laid out in place and handed on.
[[gnu::always_inline]] inline void put_piece(LineOutput& out, int colour,
                                             const FieldTemplate& stored, std::string_view value) {
  const Field& field = stored.field;
  if (field.kind == FieldKind::text && field.width == stored.text.size() &&
      value.size() >= field.width) {
    // The field is the whole template and the value fills it: the piece is
    // the value itself, cut.
    out.piece(colour, value.substr(0, field.width));
    return;
  }
  PieceBuffer piece;
  lay_out(piece, stored, value);
  out.piece(colour, piece.view());
}

}  // namespace

// "Anonimous" is how the board has always spelt it; operators know it so.
std::string_view handle_text_for(std::int16_t handle_kind) {
  switch (handle_kind) {
    case 0: return "Handle";
    case 1: return "Real Name";
    case 2: return "Anonimous";
    default:
      // An unknown kind says nothing about this conference's authors, and
      // the previous row's text belongs to another conference: blanks.
      return {};
  }
}

std::string apply_template(std::string_view field_template, std::string_view value) {
  std::string out;
  lay_out(out, FieldTemplate(field_template), value);
  return out;
}

std::string apply_template(std::string_view field_template, std::int16_t value) {
  return apply_template(field_template, NumberText(value).view());
}

void write_header_lines(LineOutput& out) {
  // A negative colour keeps the one in force: the caller has chosen it.
  out.piece(-1, header_line);
  out.end_line();
  out.end_line();
}

void write_row(const ConferenceRecord& record, const ColourScheme& colours, HandleText& handle,
               LineOutput& out) {
  const std::string_view net_text = record.net_flag() != 0 ? "Req Val" : std::string_view();
  handle.text = handle_text_for(record.handle_kind());
  const char conf_type = static_cast<char>(record.conf_type());

  put_piece(out, colours.colour_name, name_template, record.long_name());
  put_piece(out, colours.colour_prompt, qwk_template, NumberText(record.qwk_number()).view());
  put_piece(out, colours.colour_type, type_template, std::string_view(&conf_type, 1));
  put_piece(out, colours.colour_file, file_template, record.file_name());
  put_piece(out, colours.colour_handle, handle_template, handle.text);
  put_piece(out, colours.colour_alert, net_template, net_text);
  out.end_line();
}

}  // namespace plixen
