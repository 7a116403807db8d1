// Files the tests read and write: scratch folders of their own, files read
// whole, and the checkout's files, found at run time.
#pragma once

#include <string>

namespace plixen::test {

// A fresh folder of its own under TMPDIR (/tmp when that is unset), so
// tests running side by side never meet, removed with all it holds at
// destruction. Throws, failing the test, when it cannot be made. Like
// mkdtemp's, the folder is for its owner only.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "plixen-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Writes `bytes` as the file `name` (replacing it); returns its path.
  // Throws when it cannot.
  std::string write_file(const std::string& name, const std::string& bytes) const;

 private:
  std::string dir_;
};

// The whole of a file's bytes; empty when it cannot be read (a file a
// program under test was to write and did not, a process gone from /proc).
std::string read_file(const std::string& path);

// The path of `relative` (e.g. "docs/keys.md") in the checkout the tests
// were built from. ctest names the checkout in PLIXEN_SOURCE_DIR; run by
// hand, a test program needs it set the same way. Throws, failing the test
// with a message that says so, when it is unset or the file is not there.
std::string source_path(const std::string& relative);

}  // namespace plixen::test
