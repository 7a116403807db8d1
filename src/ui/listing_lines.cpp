#include "ui/listing_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>

namespace plixen {

namespace {

// The longest piece a template makes: a text field is cut at its width, and
// a number field grows by at most "%" and six characters ("-32768").
constexpr std::size_t longest_piece(const FieldTemplate& stored) {
  return stored.text.size() + (stored.field.kind == FieldKind::number ? 7 : 0);
}
constexpr std::size_t longest_row = [] {
  std::size_t size = 0;
  for (std::size_t piece = 0; piece < listing_column_count; ++piece) {
    size += longest_piece(listing_cell(piece).layout);
  }
  return size;
}();
static_assert(longest_row <= RowText::capacity);

// Lays a row out in its RowText's bytes. The write position and the piece
// ends are kept here, where the compiler can hold them in registers, and
// handed to the RowText at the end: kept in the RowText they would be read
// back from memory after every byte written, since a byte store may change
// any object.
class RowWriter {
 public:
  explicit RowWriter(RowText& row) : row_(row), begin_(row.bytes()), at_(begin_) {}

  // A piece that would not fit is left out; the stored templates fit.
  void append(std::string_view text) {
    if (text.size() <= room()) {
      at_ = std::copy_n(text.data(), text.size(), at_);
    }
  }
  void append(std::size_t count, char c) {
    if (count <= room()) {
      at_ = std::fill_n(at_, count, c);
    }
  }
  void push_back(char c) { append(1, c); }
  // `count` blanks, for the caller to write over from the right; null when
  // they would not fit.
  char* blanks(std::size_t count) {
    if (count > room()) {
      return nullptr;
    }
    char* const start = at_;
    at_ = std::fill_n(at_, count, ' ');
    return start;
  }
  // Each piece is named by its place, not counted here: a count would be
  // one more value read back after every byte. Every piece is ended before
  // finish.
  void end_piece(std::size_t piece, int colour) {
    ends_[piece] = {static_cast<std::size_t>(at_ - begin_), colour};
  }
  void finish() { row_.hold(static_cast<std::size_t>(at_ - begin_), ends_); }

 private:
  std::size_t room() const { return RowText::capacity - static_cast<std::size_t>(at_ - begin_); }

  RowText& row_;
  char* const begin_;
  char* at_;
  std::array<RowText::Piece, RowText::piece_count> ends_;
};

// The layout functions are inlined at each stored template, so that its
// literal parts and field width are constants and the copies fixed-size:
// a row is laid out with no copy of a length known only at run time.

// Right-aligned in the field; when it needs more room than the field has,
// "%" and the whole value instead, and the piece grows.
template <typename Out>
[[gnu::always_inline]] constexpr void put_right(Out& out, std::string_view value,
                                                std::size_t width) {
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
[[gnu::always_inline]] constexpr void put_left(Out& out, std::string_view value,
                                               std::size_t width) {
  const std::string_view shown = value.substr(0, width);
  out.append(shown);
  out.append(width - shown.size(), ' ');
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

template <typename Out, typename PutField>
[[gnu::always_inline]] constexpr void lay_out_around(Out& out, const FieldTemplate& stored,
                                                     PutField put_field) {
  const Field& field = stored.field;
  if (field.kind == FieldKind::none) {
    out.append(stored.text);
    return;
  }
  out.append(stored.text.substr(0, field.begin));
  put_field();
  out.append(stored.text.substr(field.begin + field.width));
}

template <typename Out>
[[gnu::always_inline]] constexpr void lay_out(Out& out, const FieldTemplate& stored,
                                              std::string_view value) {
  lay_out_around(out, stored, [&] {
    if (stored.field.kind == FieldKind::number) {
      put_right(out, value, stored.field.width);
    } else {
      put_left(out, value, stored.field.width);
    }
  });
}

// A number in a number field. One that fits (nearly every one) is written
// straight into the row, from the field's right end leftwards over blanks,
// so that no copy of its varying length is made; one that does not goes
// through the general layout and grows the piece.
[[gnu::always_inline]] inline void lay_out(RowWriter& out, const FieldTemplate& stored,
                                           std::int16_t value) {
  const std::size_t width = stored.field.width;
  if (stored.field.kind != FieldKind::number || !stored.fitting.holds(value)) {
    lay_out(out, stored, NumberText(value).view());
    return;
  }
  lay_out_around(out, stored, [&] {
    char* digit = out.blanks(width);
    if (digit == nullptr) {
      return;
    }
    digit += width;
    // An int, not an int16_t: -32768 has no positive int16_t.
    int magnitude = value < 0 ? -static_cast<int>(value) : value;
    do {
      *--digit = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
      *--digit = '-';
    }
  });
}

// A piece laid out at compile time, for a field that has only a few values:
// at run time the row takes one of them whole.
template <std::size_t size>
struct FixedPiece {
  std::array<char, size> bytes{};
  std::size_t used = 0;

  constexpr void append(std::string_view text) {
    for (const char c : text) {
      push_back(c);
    }
  }
  constexpr void append(std::size_t count, char c) {
    for (std::size_t i = 0; i < count; ++i) {
      push_back(c);
    }
  }
  constexpr void push_back(char c) {
    if (used < size) {
      bytes[used] = c;
    }
    ++used;  // counts past the end too, so that a piece too long shows
  }
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

template <std::size_t size>
constexpr FixedPiece<size> laid_out(const FieldTemplate& stored, std::string_view value) {
  FixedPiece<size> piece;
  lay_out(piece, stored, value);
  return piece;
}

template <typename Pieces>
constexpr bool each_fills_its_template(const Pieces& pieces) {
  return std::all_of(std::begin(pieces), std::end(pieces),
                     [](const auto& piece) { return piece.used == piece.bytes.size(); });
}

// The listing's column `piece` laid out for each handle word, or for no and
// yes, at compile time: at run time the row takes one of them whole.
template <std::size_t piece>
constexpr auto handle_pieces = [] {
  constexpr const FieldTemplate& layout = listing_cell(piece).layout;
  std::array<FixedPiece<layout.text.size()>, handle_texts.size()> pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    pieces[i] = laid_out<layout.text.size()>(layout, handle_texts[i]);
  }
  return pieces;
}();

template <std::size_t piece>
constexpr auto yes_no_pieces = [] {
  constexpr const ListingCell& cell = listing_cell(piece);
  return std::array{laid_out<cell.layout.text.size()>(cell.layout, ""),
                    laid_out<cell.layout.text.size()>(cell.layout, cell.yes_text)};
}();

// The listing's column `piece` from its value, one way for each kind of
// value. Each column is laid out with its own constant template, as if
// written out by hand; a copy of the cell of its own keeps the template's
// parts constants here.
template <std::size_t piece>
[[gnu::always_inline]] inline void put_value(RowWriter& out, std::string_view text) {
  static constexpr ListingCell cell = listing_cell(piece);
  lay_out(out, cell.layout, text);
}

template <std::size_t piece>
[[gnu::always_inline]] inline void put_value(RowWriter& out, std::int16_t number) {
  static constexpr ListingCell cell = listing_cell(piece);
  lay_out(out, cell.layout, number);
}

template <std::size_t piece>
[[gnu::always_inline]] inline void put_value(RowWriter& out, Character character) {
  static constexpr ListingCell cell = listing_cell(piece);
  lay_out(out, cell.layout, character.view());
}

template <std::size_t piece>
[[gnu::always_inline]] inline void put_value(RowWriter& out, HandleWord handle) {
  static_assert(each_fills_its_template(handle_pieces<piece>));
  out.append(handle_pieces<piece>[handle.index].view());
}

template <std::size_t piece>
[[gnu::always_inline]] inline void put_value(RowWriter& out, YesNo flag) {
  static_assert(each_fills_its_template(yes_no_pieces<piece>));
  out.append(yes_no_pieces<piece>[flag.yes ? 1 : 0].view());
}

template <std::size_t piece, typename Value>
[[gnu::always_inline]] inline void lay_out_column(RowWriter& out, Value value,
                                                  const ColourScheme& colours) {
  put_value<piece>(out, value);
  // A constant, not a member pointer read from the table for every row.
  constexpr int ColourScheme::* colour = listing_cell(piece).colour;
  out.end_piece(piece, colours.*colour);
}

// The listing numbers no rows: it shows no column of a record's place,
// which has no put_value here.
template <std::size_t... piece>
[[gnu::always_inline]] inline void lay_out_columns(RowWriter& out, const ConferenceRecord& record,
                                                   const ColourScheme& colours, HandleText& handle,
                                                   std::index_sequence<piece...> /*columns*/) {
  // Every value is taken before the first byte is written: a byte store
  // may change any object, so a value taken after one would be read from
  // the record again.
  const std::tuple values{column_value<listing_column(piece).value>(0, record)...};
  // The run keeps the "Handle?" text of the row last written.
  handle.text = std::get<HandleWord>(values).text();
  (lay_out_column<piece>(out, std::get<piece>(values), colours), ...);
}

}  // namespace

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

void LineOutput::row(const RowText& row) {
  for (std::size_t i = 0; i < row.pieces(); ++i) {
    piece(row.colour(i), row.piece(i));
  }
  end_line();
}

void write_row(const ConferenceRecord& record, const ColourScheme& colours, HandleText& handle,
               LineOutput& out) {
  RowText row;
  RowWriter writer(row);
  lay_out_columns(writer, record, colours, handle,
                  std::make_index_sequence<listing_column_count>());
  writer.finish();
  out.row(row);
}

}  // namespace plixen
