// Files the tests read: their own, and the checkout's, found at run time.
#pragma once

#include <string>

namespace plixen::test {

// The whole of a file's bytes; empty when it cannot be read (a file a
// program under test was to write and did not, a process gone from /proc).
std::string read_file(const std::string& path);

// The path of `relative` (e.g. "docs/plixen.1") in the checkout the tests
// were built from. ctest names the checkout in PLIXEN_SOURCE_DIR; run by
// hand, a test program needs it set the same way. Throws, failing the test
// with a message that says so, when it is unset or the file is not there.
std::string source_path(const std::string& relative);

}  // namespace plixen::test
