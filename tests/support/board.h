// Test fixtures made here: conference records and a scratch board directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/conference_record.h"
#include "support/files.h"

namespace plixen::test {

struct Conference {
  std::string long_name{};  // padded with blanks to 32 bytes (raw bytes kept)
  std::int16_t qwk_number = 0;
  char conf_type = 'P';
  std::string file_name{};  // padded with blanks to 8 bytes
  std::int16_t handle_kind = 0;
  std::int16_t net_flag = 0;
};

// The 131 bytes of one record; uninterpreted bytes are filled with a pattern
// so that a reader looking at the wrong offset shows.
std::string encode_record(const Conference& conference);
// The same bytes as the program reads them into a record.
ConferenceRecord conference_record(const Conference& conference);
// n conferences named "Conference 0001" and so on, varied kinds and flags.
std::vector<Conference> numbered_conferences(int n);
std::string encode_database(const std::vector<Conference>& conferences);

// A scratch folder to run the program in.
class Board : public ScratchDir {
 public:
  // database.cfg of the conferences plus a 358-byte main.cfg
  void write_board(const std::vector<Conference>& conferences) const;
};

}  // namespace plixen::test
