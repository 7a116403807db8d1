// The two files the program reads: the conference database and the main
// configuration, which must exist and be readable but is not used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "data/conference_record.h"
#include "data/record_file.h"

namespace plixen {

inline constexpr const char* database_name = "database.cfg";
inline constexpr const char* main_config_name = "main.cfg";
// The most records a page reads at once (a printed page's rows).
inline constexpr int page_read_records = 50;

class DatabaseFiles {
 public:
  // Returns the whole records the database holds: floor(length / 131).
  std::int64_t open_database();
  void open_main_config();
  // Reads records first to first + count - 1 (count at most
  // page_read_records) in one read as a page begins; read_record then takes
  // them from what was read. Records outside the page, or all of them when
  // that read was refused, are read one by one, so a failure names the
  // record that failed.
  void begin_page(std::int64_t first, std::int64_t count);
  void read_record(std::int64_t n, ConferenceRecord& record);
  // Records from `first` on into `destination`, a whole number of them, in
  // one read: for a reader of the whole file. A refused read is made again
  // record by record, so that the failure names the record that failed.
  void read_records(std::int64_t first, std::span<std::uint8_t> destination);
  // Closes both, the second also when the first is refused; hands back the
  // first refusal.
  [[nodiscard]] std::optional<Failure> close_all_files();

 private:
  RecordFile database_;
  RecordFile main_config_;
  std::array<std::uint8_t, std::size_t{page_read_records} * conference_record_size> page_{};
  std::int64_t page_first_ = 0;
  std::int64_t page_count_ = 0;  // 0: no page held
};

}  // namespace plixen
