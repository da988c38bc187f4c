/*
 * Walks a folder tree recursively and flattens it into one map keyed by path relative to the
 * starting folder.
 */
#include "support/folder_snapshot.h"

#include <filesystem>

#include "support/temporary_folder.h"

namespace sorvadel::testing {

Files snapshot(const std::string& folder, const std::string& prefix) {
  Files files;
  const std::string listing = folder + "/" + prefix;
  for (const auto& entry : std::filesystem::directory_iterator(listing)) {
    const std::string name = prefix + entry.path().filename().string();
    // Tested first because is_directory follows links: a link to a folder would otherwise be
    // walked as one.
    if (entry.is_symlink()) {
      files[name] = std::string("-> ").append(std::filesystem::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      files[name + "/"] = "";
      // The inner names already carry the full prefix, such as "sub/a", so they merge unchanged.
      for (const auto& [inner, bytes] : snapshot(folder, name + "/")) files[inner] = bytes;
    } else if (entry.is_regular_file()) {
      files[name] = readFile(entry.path().string());
    } else {
      files[name] = "<special>";
    }
  }
  return files;
}

}  // namespace sorvadel::testing
