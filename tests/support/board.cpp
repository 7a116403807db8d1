/*
 * Builds the conference database and main configuration files that a test run reads. Text and
 * numbers are laid at fixed offsets over a record prefilled with filler, records are joined end to
 * end without separators, and write_board stores the result in the scratch folder. The same
 * encoding also yields a single record in memory, and sample conferences can be generated by
 * number.
 */
#include "support/board.h"

#include <algorithm>
#include <cstdio>

namespace plixen::test {

namespace {

// Bytes the program never interprets; a reader at a wrong offset shows this
// instead of a plausible blank or zero.
constexpr char filler = static_cast<char>(0xEE);

// Text longer than width is cut and shorter text gets blanks, so exactly width bytes change: "AB"
// at width 8 becomes AB and six blanks.
void put_text(std::string& record, int offset, int width, const std::string& text) {
  for (int i = 0; i < width; ++i) {
    record[static_cast<std::size_t>(offset + i)] =
        i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ';
  }
}

// Low byte first: 300 (0x012C) is stored as 2C 01. The unsigned copy makes the shift bring in
// zeros for negative values.
void put_int16(std::string& record, int offset, std::int16_t value) {
  auto bits = static_cast<std::uint16_t>(value);
  record[static_cast<std::size_t>(offset)] = static_cast<char>(bits & 0xFF);
  record[static_cast<std::size_t>(offset + 1)] = static_cast<char>(bits >> 8);
}

std::string four_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", n);
  return text;
}

}  // namespace

std::string encode_record(const Conference& conference) {
  std::string record(conference_record_size, filler);
  put_text(record, 0, 8, conference.file_name);
  put_text(record, 40, 32, conference.long_name);
  record[74] = conference.conf_type;
  put_int16(record, 89, conference.handle_kind);
  put_int16(record, 93, conference.qwk_number);
  put_int16(record, 97, conference.net_flag);
  return record;
}

ConferenceRecord conference_record(const Conference& conference) {
  const std::string bytes = encode_record(conference);
  ConferenceRecord record;
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
  return record;
}

// The cycles of 5, 3 and 4 share no factor, so 60 conferences show every mix of type, kind and
// flag. Number 1 gets 'E', kind 1, flag 0.
std::vector<Conference> numbered_conferences(int n) {
  static const char types[] = {'P', 'E', 'N', 'M', 'R'};
  std::vector<Conference> result;
  for (int i = 1; i <= n; ++i) {
    Conference c;
    c.long_name = "Conference " + four_digits(i);
    // Fills the 8-byte field exactly up to 9999; a fifth digit would be cut off on encoding.
    c.file_name = "CONF" + four_digits(i);
    c.qwk_number = static_cast<std::int16_t>(i);
    c.conf_type = types[i % 5];
    c.handle_kind = static_cast<std::int16_t>(i % 3);
    c.net_flag = static_cast<std::int16_t>(i % 4 == 0 ? 1 : 0);
    result.push_back(c);
  }
  return result;
}

std::string encode_database(const std::vector<Conference>& conferences) {
  std::string bytes;
  for (const auto& c : conferences) bytes += encode_record(c);
  return bytes;
}

void Board::write_board(const std::vector<Conference>& conferences) const {
  write_file("database.cfg", encode_database(conferences));
  std::string main_config(main_config_record_size, '\0');
  for (std::size_t i = 0; i < main_config.size(); ++i)
    main_config[i] = static_cast<char>('A' + i % 26);
  write_file("main.cfg", main_config);
}

}  // namespace plixen::test
