// The lines the listing writes: the column header, the empty line under it,
// and one row per conference, laid out by the columns' field templates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/conference_record.h"
#include "ui/colour_scheme.h"
#include "ui/record_columns.h"

namespace plixen {

// A row laid out whole: its bytes, and where each of its pieces ends with
// the piece's colour. It lives in place, so a row costs no heap allocation.
class RowText {
 public:
  static constexpr std::size_t capacity = 96;
  static constexpr std::size_t piece_count = listing_column_count;
  struct Piece {
    std::size_t end;  // offset just past the piece
    int colour;
  };

  std::string_view text() const { return {bytes_.data(), size_}; }
  std::size_t pieces() const { return pieces_.size(); }
  int colour(std::size_t piece) const { return pieces_[piece].colour; }
  std::string_view piece(std::size_t piece) const {
    const std::size_t begin = piece == 0 ? 0 : pieces_[piece - 1].end;
    return {bytes_.data() + begin, pieces_[piece].end - begin};
  }

  // Where the row is laid out; `hold` then says what of it is the row.
  char* bytes() { return bytes_.data(); }
  void hold(std::size_t size, const std::array<Piece, piece_count>& pieces) {
    size_ = size;
    pieces_ = pieces;
  }

 private:
  std::array<char, capacity> bytes_;
  std::size_t size_ = 0;
  std::array<Piece, piece_count> pieces_;
};

// Where a line's pieces go: the screen (in colour) or the printer (plain).
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void piece(int colour, std::string_view bytes) = 0;
  virtual void end_line() = 0;
  // A whole row: by default its pieces one by one, then the line end.
  virtual void row(const RowText& row);
};

// Applies a template holding one field to a text value (string field "\  \"
// or one-character field "!"), or to a number (numeric field "####").
std::string apply_template(std::string_view field_template, std::string_view value);
std::string apply_template(std::string_view field_template, std::int16_t value);

// The "Handle?" text of the row last written, kept for the whole run. Every
// row replaces it (with blanks for a kind it does not know): nothing of one
// row's text reaches the next.
struct HandleText {
  std::string_view text;  // one of the stored texts, or empty
};

// Header line and the empty line; no colour is set.
void write_header_lines(LineOutput& out);
// A record's row, one piece per column, then the line end, handed over in
// one call.
void write_row(const ConferenceRecord& record, const ColourScheme& colours, HandleText& handle,
               LineOutput& out);

}  // namespace plixen
