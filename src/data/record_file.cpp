#include "data/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace plixen {

static_assert(sizeof(off_t) >= 8, "record positions and lengths need 64-bit file offsets");

namespace {

int system_open(const char* name, int flags) { return ::open(name, flags); }

constexpr FileCalls system_calls{system_open, ::fstat, ::lseek, ::pread, ::close};

const FileCalls* calls = &system_calls;

// Every open of a record file, the probe's included, is for reading only:
// the program never writes either file, and an open for writing is not
// harmless even when nothing is written (file watchers see a change, a
// file server's read lease is broken).
// - O_NOCTTY: a name that turns out to be a terminal does not become ours;
// - O_NONBLOCK: a FIFO without a writer, or a device with nothing to give,
//   must not stop the program for ever. It stays set: regular files and
//   block devices ignore it, and for anything else a read that cannot be
//   served at once is better refused than waited for.
// Linux opens are always shared with other programs, so the shared open
// needs no flag of its own and the check for a system without sharing has
// nothing to find.
constexpr int open_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int open_retrying(const char* name, int flags) {
  int fd;
  do {
    fd = calls->open(name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The file was there at its probe and is gone at its open: "File not
// found", unless it was its directory that went, which is a missing path.
// The folder that holds `name`, a path as given.
std::string folder_of(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// A removed working directory still answers stat, but with no links left.
ErrorNumber missing_file_error(const std::string& name) {
  const std::string directory = folder_of(name);
  struct stat status{};
  if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_nlink == 0) {
    return ErrorNumber::path_not_found;
  }
  return ErrorNumber::file_not_found;
}

struct DiskError {
  int error;
  ErrorNumber number;
};

// The one translation of the system's refusals into the program's error
// numbers, for every operation on a record file. Anything not listed is a
// plain refusal, "Path/File access error".
constexpr DiskError disk_errors[] = {
    // The file, or a directory on its path, is not there.
    {ENOENT, ErrorNumber::file_not_found},
    {ENOTDIR, ErrorNumber::path_not_found},
    {ELOOP, ErrorNumber::path_not_found},
    // Another program holds the file, or a locked region of it, or it is a
    // running program's image.
    {EAGAIN, ErrorNumber::permission_denied},
    {EBUSY, ErrorNumber::permission_denied},
    {ETXTBSY, ErrorNumber::permission_denied},
    {EDEADLK, ErrorNumber::permission_denied},
    {ENOLCK, ErrorNumber::permission_denied},
    // Write protection.
    {EROFS, ErrorNumber::permission_denied},
    // The read position cannot be moved there (or at all: a pipe).
    {ESPIPE, ErrorNumber::bad_record_number},
    {EINVAL, ErrorNumber::bad_record_number},
    {EOVERFLOW, ErrorNumber::bad_record_number},
    {EFBIG, ErrorNumber::bad_record_number},
    // The device under the file.
    {ENOMEDIUM, ErrorNumber::disk_not_ready},
    {EMEDIUMTYPE, ErrorNumber::disk_media_error},
    {ENXIO, ErrorNumber::device_unavailable},
    {ENODEV, ErrorNumber::device_unavailable},
    {EIO, ErrorNumber::device_io_error},
    // Plain refusals, listed so that nobody wonders whether they were missed.
    {EACCES, ErrorNumber::path_file_access_error},
    {EPERM, ErrorNumber::path_file_access_error},
    {EISDIR, ErrorNumber::path_file_access_error},
    {EMFILE, ErrorNumber::path_file_access_error},
    {ENFILE, ErrorNumber::path_file_access_error},
    {EBADF, ErrorNumber::path_file_access_error},
};

[[noreturn]] void fail(ErrorNumber number, Location where, std::string_view name, int error) {
  raise_fatal_error(number, where, {name, error, {}});
}

}  // namespace

ErrorNumber disk_error_for(int error) {
  for (const DiskError& entry : disk_errors) {
    if (entry.error == error) {
      return entry.number;
    }
  }
  return ErrorNumber::path_file_access_error;
}

void use_file_calls(const FileCalls* replacement) {
  calls = replacement != nullptr ? replacement : &system_calls;
}

bool file_exists(const std::string& name, int* reason) {
  // c_str() ends the name at its first code-0 byte, as the probe wants.
  // Same flags as the real open, so a FIFO without a writer answers at once.
  const int fd = open_retrying(name.c_str(), open_flags);
  if (fd < 0) {
    if (reason != nullptr) {
      *reason = errno;
    }
    return false;
  }
  // Linux opens a directory for reading without complaint, but a directory
  // is not a file of records: it counts as absent.
  struct stat status{};
  const bool directory = calls->fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  calls->close(fd);
  if (directory && reason != nullptr) {
    *reason = EISDIR;
  }
  return !directory;
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), record_length_(other.record_length_),
      name_(std::move(other.name_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      calls->close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    record_length_ = other.record_length_;
    name_ = std::move(other.name_);
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (fd_ >= 0) {
    calls->close(fd_);
  }
}

std::optional<Failure> RecordFile::close(Location where) {
  if (fd_ < 0) {
    return std::nullopt;
  }
  // Marked closed before the call: Linux releases the descriptor even when
  // close reports an error, so a second close has nothing to do.
  const int fd = std::exchange(fd_, -1);
  // EINTR is no refusal: the descriptor is gone, and closing it again could
  // close a file opened meanwhile.
  if (calls->close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    return Failure{disk_error_for(error), where, {name_, error, {}}};
  }
  return std::nullopt;
}

RecordFile open_record_file(const std::string& name, int record_length, Location where) {
  // The name as the system takes it: up to its first code-0 byte.
  const std::string shown = name.substr(0, name.find('\0'));
  const int fd = open_retrying(shown.c_str(), open_flags);
  if (fd < 0) {
    const int error = errno;
    // A file that vanished after its probe is not made again: nothing here
    // ever changes the file system.
    fail(error == ENOENT ? missing_file_error(shown) : disk_error_for(error), where, shown, error);
  }
  return RecordFile(fd, record_length, shown);
}

std::int64_t file_length(const RecordFile& file, Location where) {
  // Any refusal to move the read position is "Bad record number", whatever
  // the system calls it: a pipe or a terminal has no length to measure.
  const off_t here = calls->lseek(file.fd_, 0, SEEK_CUR);
  if (here < 0) {
    fail(ErrorNumber::bad_record_number, where, file.name_, errno);
  }
  const off_t end = calls->lseek(file.fd_, 0, SEEK_END);
  if (end < 0 || calls->lseek(file.fd_, here, SEEK_SET) < 0) {
    fail(ErrorNumber::bad_record_number, where, file.name_, errno);
  }
  return end;
}

namespace {

// Fills `destination` from `position` on; bytes past the end are zeros, and
// nothing of what the destination held before survives. Returns 0 or the
// errno of the refusal. The loop only matters for a short read before the
// end or an interrupted one.
int read_at(int fd, off_t position, std::span<std::uint8_t> destination) {
  std::size_t filled = 0;
  while (filled < destination.size()) {
    const ssize_t got = calls->pread(fd, destination.data() + filled, destination.size() - filled,
                                     position + static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  if (filled < destination.size()) {
    std::memset(destination.data() + filled, 0, destination.size() - filled);
  }
  return 0;
}

// Positions are 64-bit, as large as the system's own. Only a record whose
// start no file offset can hold has no position; whether a position is too
// far to read is for the system to say (a read whose end would pass the
// largest offset comes back as EINVAL).
bool record_position(std::int64_t n, int record_length, off_t& position) {
  const std::int64_t index = n - 1;
  if (record_length > 0 && index > std::numeric_limits<off_t>::max() / record_length) {
    return false;
  }
  position = static_cast<off_t>(index) * record_length;
  return true;
}

}  // namespace

void read_file_record(const RecordFile& file, std::int64_t n, std::span<std::uint8_t> destination,
                      Location where) {
  if (n < 1) {
    fail(ErrorNumber::bad_record_number, where, file.name_, EINVAL);
  }
  if (destination.size() > static_cast<std::size_t>(std::max(file.record_length_, 0))) {
    fail(ErrorNumber::bad_record_length, where, file.name_, EINVAL);
  }
  off_t position = 0;
  if (!record_position(n, file.record_length_, position)) {
    fail(ErrorNumber::bad_record_number, where, file.name_, EOVERFLOW);
  }
  // One positioned read straight into the destination.
  if (const int error = read_at(file.fd_, position, destination); error != 0) {
    fail(disk_error_for(error), where, file.name_, error);
  }
}

bool read_file_records(const RecordFile& file, std::int64_t n,
                       std::span<std::uint8_t> destination) {
  off_t position = 0;
  return n >= 1 && file.record_length_ > 0 &&
         destination.size() % static_cast<std::size_t>(file.record_length_) == 0 &&
         record_position(n, file.record_length_, position) &&
         read_at(file.fd_, position, destination) == 0;
}

}  // namespace plixen
