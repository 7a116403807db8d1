#include "data/database_files.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace plixen {

std::int64_t DatabaseFiles::open_database() {
  database_ = open_record_file(database_name, conference_record_size, location::open_database);
  // Measured once: records added while the listing runs are not listed.
  return file_length(database_, location::database_length) / conference_record_size;
}

void DatabaseFiles::open_main_config() {
  main_config_ =
      open_record_file(main_config_name, main_config_record_size, location::open_main_config);
  // Read only to prove the file readable; its content changes nothing, and
  // a short or empty file reads as zeros without complaint.
  std::array<std::uint8_t, main_config_record_size> scratch;
  read_file_record(main_config_, 1, scratch, location::read_main_config);
}

void DatabaseFiles::begin_page(std::int64_t first, std::int64_t count) {
  count = std::clamp<std::int64_t>(count, 0, page_read_records);
  const std::span<std::uint8_t> page(page_.data(),
                                     static_cast<std::size_t>(count) * conference_record_size);
  page_first_ = first;
  page_count_ = count > 0 && read_file_records(database_, first, page) ? count : 0;
}

void DatabaseFiles::read_record(std::int64_t n, ConferenceRecord& record) {
  if (n >= page_first_ && n - page_first_ < page_count_) {
    const std::size_t offset = static_cast<std::size_t>(n - page_first_) * conference_record_size;
    std::memcpy(record.bytes.data(), page_.data() + offset, conference_record_size);
    return;
  }
  read_file_record(database_, n, record.bytes, location::read_database);
}

void DatabaseFiles::read_records(std::int64_t first, std::span<std::uint8_t> destination) {
  if (read_file_records(database_, first, destination)) {
    return;
  }
  // The block was refused: record by record, so that the report names the
  // record that fails, as a page read does.
  for (std::size_t at = 0; at < destination.size(); at += conference_record_size) {
    read_file_record(database_, first + static_cast<std::int64_t>(at / conference_record_size),
                     destination.subspan(at, conference_record_size), location::read_database);
  }
}

std::optional<Failure> DatabaseFiles::close_all_files() {
  page_count_ = 0;
  const std::optional<Failure> database = database_.close(location::close_files);
  const std::optional<Failure> main_config = main_config_.close(location::close_files);
  return database ? database : main_config;
}

}  // namespace plixen
