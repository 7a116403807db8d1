// The list as data checked by tests/e2e/export_check.py, which decodes the
// records itself and reads the output back with Python's own parsers.
#pragma once

#include <string>

namespace plixen::test {

// The checker's report on `output`, made from `database`, as a document of
// `kind` ("json", "csv", "html", or "html-mono" for the monochrome page);
// empty when all agrees.
std::string independent_check(const std::string& kind, const std::string& output,
                              const std::string& database);

}  // namespace plixen::test
