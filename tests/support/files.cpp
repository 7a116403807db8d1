/*
 * Gives tests a folder of their own and byte-exact file access. A ScratchDir makes a uniquely
 * named folder on construction, write_file fills it, and destruction tries to remove it with its
 * contents. Free functions read a file whole and find files in the source checkout through an
 * environment variable.
 */
#include "support/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace plixen::test {

namespace {

std::string temp_root() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

ScratchDir::ScratchDir(const std::string& prefix) {
  std::string pattern = temp_root() + "/" + prefix + "-XXXXXX";
  // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder " + pattern + ": " +
                             std::strerror(errno));
  }
  dir_ = pattern;
}

ScratchDir::~ScratchDir() {
  // Tests take permissions away to provoke errors; give them back so that
  // everything can be removed.
  std::error_code ec;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  // The body runs before increment descends, so a locked folder gets its permissions back before
  // it is entered.
  for (auto it = std::filesystem::recursive_directory_iterator(dir_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    // Setting permissions follows links, so a linked folder is skipped to leave its target alone.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::write_file(const std::string& name, const std::string& bytes) const {
  const std::string file = path(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the check after it also catches a late failure such
  // as a full disk.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file);
  return file;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string source_path(const std::string& relative) {
  const char* dir = std::getenv("PLIXEN_SOURCE_DIR");
  if (dir == nullptr || *dir == '\0') {
    throw std::runtime_error(
        "PLIXEN_SOURCE_DIR is not set: run the tests through ctest, or set it to "
        "the checkout's folder");
  }
  // An absolute argument would replace dir altogether.
  const std::filesystem::path path = std::filesystem::path(dir) / relative;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    throw std::runtime_error(path.string() +
                             " is not there: PLIXEN_SOURCE_DIR must name the checkout");
  }
  return path.string();
}

}  // namespace plixen::test
