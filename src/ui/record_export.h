// The list as data for other programs: one JSON document or RFC 4180 CSV,
// in UTF-8 whatever the records hold. Pure layout: the caller reads the
// records and writes the bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/conference_record.h"
#include "ui/record_columns.h"

namespace plixen {

enum class ExportFormat { json, csv };

namespace detail {

// The names, each after a comma but the first, and CR LF.
inline constexpr std::size_t csv_header_size = [] {
  std::size_t size = 2 + record_columns.size() - 1;
  for (const RecordColumn& column : record_columns) {
    size += column.export_name.size();
  }
  return size;
}();

inline constexpr std::array<char, csv_header_size> csv_header_bytes = [] {
  std::array<char, csv_header_size> bytes{};
  char* at = bytes.data();
  for (const RecordColumn& column : record_columns) {
    if (at != bytes.data()) {
      *at++ = ',';
    }
    at = std::ranges::copy(column.export_name, at).out;
  }
  *at++ = '\r';
  *at = '\n';
  return bytes;
}();

}  // namespace detail

// The CSV header line: the columns' names.
inline constexpr std::string_view export_csv_header{detail::csv_header_bytes.data(),
                                                    detail::csv_header_bytes.size()};

// The most one record can take, so that a caller can keep a fixed buffer
// with this much room and never grow it.
inline constexpr std::size_t export_record_max_bytes = 512;

// What comes before the first record: "[" and a line end, or the header line.
std::string_view export_opening(ExportFormat format, bool empty);
// What comes after the last one; JSON's array is closed on a line of its
// own, "[]" when it held nothing.
std::string_view export_closing(ExportFormat format, bool empty);

// Writes record `number` (from 1) as one line at `out`, which must have
// room for export_record_max_bytes, and returns the end of what it wrote.
// `first` says whether it is the first record, which JSON writes without
// the "," that ends the one before it.
char* write_export_record(ExportFormat format, std::int64_t number, const ConferenceRecord& record,
                          bool first, char* out);

}  // namespace plixen
