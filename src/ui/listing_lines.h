// The lines the listing writes: the column header, the empty line under it,
// and one row per conference, laid out by stored field templates.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/colour_scheme.h"
#include "data/conference_record.h"

namespace plixen {

inline constexpr std::string_view header_line =
    "Long Name                        QWK  Typ File     Handle?    Net Val";

// Where a line's pieces go: the screen (in colour) or the printer (plain).
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  virtual void piece(int colour, std::string_view bytes) = 0;
  virtual void end_line() = 0;
};

// Applies a template holding one field to a text value (string field "\  \"
// or one-character field "!"), or to a number (numeric field "####").
std::string apply_template(std::string_view field_template, std::string_view value);
std::string apply_template(std::string_view field_template, std::int16_t value);

// The "Handle?" text of the row last written, kept for the whole run. Every
// row replaces it (with blanks for a kind it does not know): nothing of one
// row's text reaches the next.
struct HandleText {
  std::string text;
};

// The "Handle?" text of a handle kind: empty for a kind it does not know.
std::string_view handle_text_for(std::int16_t handle_kind);

// Header line and the empty line; no colour is set.
void write_header_lines(LineOutput& out);
// The six pieces of a record's row, then the line end.
void write_row(const ConferenceRecord& record, const ColourScheme& colours, HandleText& handle,
               LineOutput& out);

}  // namespace plixen
