// Files read as fixed-length records, and the existence probe.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "errors/fatal_error.h"

namespace plixen {

// True when the name opens for reading (the probe leaves nothing open and
// never reports an error). When it does not, `reason` (if given) gets the
// system's errno, EISDIR for a directory.
bool file_exists(const std::string& name, int* reason = nullptr);

// Move-only owner of an open record file; the destructor closes quietly,
// close() hands a refused close back, for the ending to report.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(int fd, int record_length, std::string name)
      : fd_(fd), record_length_(record_length), name_(std::move(name)) {}
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  bool is_open() const { return fd_ >= 0; }
  int record_length() const { return record_length_; }
  [[nodiscard]] std::optional<Failure> close(Location where);

 private:
  friend std::int64_t file_length(const RecordFile&, Location);
  friend void read_file_record(const RecordFile&, std::int64_t, std::span<std::uint8_t>, Location);
  friend bool read_file_records(const RecordFile&, std::int64_t, std::span<std::uint8_t>);
  int fd_ = -1;
  int record_length_ = 0;
  std::string name_;  // what failures name as their subject
};

// Opens shared, for reading only. A file missing at this point (gone since
// its probe) is "File not found"; nothing is ever created.
RecordFile open_record_file(const std::string& name, int record_length, Location where);
std::int64_t file_length(const RecordFile& file, Location where);
// Fills `destination` with record n (from 1) from its 64-bit position;
// bytes past the end are zeros.
void read_file_record(const RecordFile& file, std::int64_t n, std::span<std::uint8_t> destination,
                      Location where);

// Fills `destination` with the records from record n (from 1) on, in one
// read; bytes past the end are zeros. Reports nothing: false when the
// system refused (or the position is out of reach), so that the caller can
// read the records one by one and report the one that fails.
bool read_file_records(const RecordFile& file, std::int64_t n, std::span<std::uint8_t> destination);

// The error number for an errno of an open, read, seek or close of a record file.
ErrorNumber disk_error_for(int error);

// The system calls under the record files. A test puts its own in place to
// produce refusals that no real file gives on demand (a shared lock, a
// device error, a file that vanishes between its probe and its open).
struct FileCalls {
  int (*open)(const char* name, int flags);
  int (*fstat)(int fd, struct stat* status);
  off_t (*lseek)(int fd, off_t offset, int whence);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  int (*close)(int fd);
};

// Replaces the calls until the next call; nullptr goes back to the system's.
void use_file_calls(const FileCalls* replacement);

}  // namespace plixen
