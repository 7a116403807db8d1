// The list as a web page: one self-contained HTML5 document, a table of
// the listing's columns in the screen's colours on the PC's black. Pure
// layout, as the export: the caller reads the records and writes the
// bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "data/conference_record.h"
#include "ui/colour_scheme.h"

namespace plixen {

// Everything before the first row: the head with its one style sheet in
// `colours`, the caption and the header row.
std::string html_opening(const ColourScheme& colours);
// Everything after the last row.
std::string_view html_closing();

// The most one row can take (every byte of the names escaped), so that a
// caller can keep a fixed buffer with this much room and never grow it.
inline constexpr std::size_t html_record_max_bytes = 1024;

// Writes one record's row at `out`, which must have room for
// html_record_max_bytes, and returns the end of what it wrote.
char* write_html_record(const ConferenceRecord& record, char* out);

// The base64 SHA-256 of `text`, as a Content-Security-Policy names an
// inline style sheet it allows.
std::string csp_sha256(std::string_view text);

}  // namespace plixen
