// A folder served through the tests' own FUSE file system
// (tests/fuse/failing_fs.c), whose reads of database.cfg fail from a given
// byte on, and whose closes of it may fail too: a disk that goes bad, or a
// file server lost, under a running program. Mounting needs root and
// /dev/fuse.
#pragma once

#include <sys/types.h>

#include <string>

namespace plixen::test {

class FailingDisk {
 public:
  // Mirrors `source` at `mount` (an empty folder) with the file system
  // program `server`, and waits for the mount.
  FailingDisk(const std::string& server, const std::string& source, const std::string& mount,
              long long fail_from, bool close_fails = false);
  ~FailingDisk();  // stops the file system, and so unmounts it
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;

  // False when the file system could not be mounted here.
  bool mounted() const { return mounted_; }
  // Stops the file system; true when `mount` is its own folder again.
  bool stop();

 private:
  std::string mount_;
  dev_t folder_device_ = 0;  // the mount point's own, before the mount
  pid_t server_ = -1;
  bool mounted_ = false;
};

}  // namespace plixen::test
