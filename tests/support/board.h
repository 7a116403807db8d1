// Test fixtures made here: conference records and a scratch board directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plixen::test {

struct Conference {
  std::string long_name;   // padded with blanks to 32 bytes (raw bytes kept)
  std::int16_t qwk_number = 0;
  char conf_type = 'P';
  std::string file_name;   // padded with blanks to 8 bytes
  std::int16_t handle_kind = 0;
  std::int16_t net_flag = 0;
};

// The 131 bytes of one record; uninterpreted bytes are filled with a pattern
// so that a reader looking at the wrong offset shows.
std::string encode_record(const Conference& conference);
// n conferences named "Conference 0001" and so on, varied kinds and flags.
std::vector<Conference> numbered_conferences(int n);
std::string encode_database(const std::vector<Conference>& conferences);

// A fresh directory under the test temp dir, removed at destruction.
class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write_file(const std::string& name, const std::string& bytes) const;
  // database.cfg of the conferences plus a 358-byte main.cfg
  void write_board(const std::vector<Conference>& conferences) const;

 private:
  std::string dir_;
};

}  // namespace plixen::test
