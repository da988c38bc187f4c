/*
 * Makes a uniquely named folder for a test, reads and writes files in it, and removes it at the
 * end. Paths are kept as UTF-8 strings and converted on their way into and out of std::filesystem.
 * The constructor differs between Windows and other systems, but both forms leave the folder's
 * path in path_, from which the members build theirs.
 */
#include "support/temporary_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace sorvadel::testing {
namespace {

// Test paths are UTF-8, as the tool's are, whatever the platform's own
// narrow encoding.
std::filesystem::path fromUtf8(const std::string& path) {
  // The char8_t string type is what makes the path constructor read the bytes as UTF-8.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

#ifdef _WIN32
TemporaryFolder::TemporaryFolder() {
  static std::mt19937 random(std::random_device{}());
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = base / ("sorvadel-test-" + std::to_string(random()));
    // A false result means the folder already exists, so the loop tries another number; other
    // errors throw.
    if (std::filesystem::create_directory(folder)) {
      // The generic form uses forward slashes, matching the one pathOf adds.
      const std::u8string generic = folder.generic_u8string();
      path_.assign(generic.begin(), generic.end());
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}
#else
TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X in place, so the pattern must be
  // writable and afterwards is the folder's path.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/sorvadel-test-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}
#endif

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // A test may have taken away the owner's rights, without which the folder could not be emptied.
  // The error_code overloads keep the destructor from throwing.
  std::filesystem::permissions(fromUtf8(path_), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(fromUtf8(path_), ignored);
}

void TemporaryFolder::write(const std::string& name, const std::string& bytes) const {
  writeFile(pathOf(name), bytes);
}

std::string TemporaryFolder::read(const std::string& name) const {
  return readFile(pathOf(name));
}

std::vector<std::string> TemporaryFolder::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fromUtf8(path_))) {
    names.push_back(toUtf8(entry.path().filename()));
  }
  // directory_iterator promises no order, so the sort makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(fromUtf8(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(fromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out late errors such as a full disk, which the stream's destructor would
  // swallow.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace sorvadel::testing
