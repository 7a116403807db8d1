// Files the tests read: the checkout's own, found at run time.
#pragma once

#include <string>

namespace plixen::test {

// The path of `relative` (e.g. "docs/plixen.1") in the checkout the tests
// were built from. ctest names the checkout in PLIXEN_SOURCE_DIR; run by
// hand, a test program needs it set the same way. Throws, failing the test
// with a message that says so, when it is unset or the file is not there.
std::string source_path(const std::string& relative);

}  // namespace plixen::test
