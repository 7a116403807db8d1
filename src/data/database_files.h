// The two files the program reads: the conference database and the main
// configuration, which must exist and be readable but is not used.
#pragma once

#include <cstdint>

#include "data/conference_record.h"
#include "data/record_file.h"

namespace plixen {

inline constexpr const char* database_name = "database.cfg";
inline constexpr const char* main_config_name = "main.cfg";

class DatabaseFiles {
 public:
  // Returns the whole records the database holds: floor(length / 131).
  std::int64_t open_database();
  void open_main_config();
  void read_record(std::int64_t n, ConferenceRecord& record);
  void close_all_files();

 private:
  RecordFile database_;
  RecordFile main_config_;
};

}  // namespace plixen
