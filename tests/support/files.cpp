#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plixen::test {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string source_path(const std::string& relative) {
  const char* dir = std::getenv("PLIXEN_SOURCE_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error("PLIXEN_SOURCE_DIR is not set: run the tests through ctest, or set it to "
                             "the checkout's folder");
  }
  const std::filesystem::path path = std::filesystem::path(dir) / relative;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw std::runtime_error(path.string() + " is not there: PLIXEN_SOURCE_DIR must name the checkout");
  }
  return path.string();
}

}  // namespace plixen::test
