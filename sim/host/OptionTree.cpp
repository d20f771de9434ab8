/*
 * Lays out an option folder from an example tree, removing it again when the copy fails so a later
 * run does not take it for installed. Also makes self-deleting scratch folders under the system
 * temporary folder.
 */
#include "sim/host/OptionTree.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace sorbex::sim {

namespace fs = std::filesystem;

void CreateOptionFolders(const fs::path& optionFolder) {
  for (const char* name : {"System", "Calibration", "LogFiles", "Wizards"}) fs::create_directories(optionFolder / name);
}

void InstallOptionTree(const fs::path& examples, const fs::path& optionFolder) {
  // An existing folder is kept even when the examples are missing.
  if (fs::exists(optionFolder)) return;
  std::error_code ec;
  // The error_code form answers false for a missing path instead of throwing.
  if (!fs::is_directory(examples, ec)) {
    throw std::runtime_error("The example option tree " + examples.string() + " is not a folder");
  }
  try {
    fs::create_directories(optionFolder);
    fs::copy(examples, optionFolder, fs::copy_options::recursive);
    CreateOptionFolders(optionFolder);
  } catch (const fs::filesystem_error& e) {
    // A half-made option folder would be taken for an installed one by the next run.
    fs::remove_all(optionFolder, ec);
    throw std::runtime_error("Cannot install the option into " + optionFolder.string() + ": " + e.code().message());
  }
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string templ = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the six X with a unique suffix and creates the folder; data() is writable, so
  // templ is edited in place and then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) {
    throw std::runtime_error("Cannot create a scratch folder in " + fs::temp_directory_path().string());
  }
  path_ = templ;
}

ScratchFolder::~ScratchFolder() {
  if (keep_) return;
  std::error_code ec;
  // The error_code form keeps removal failures from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

}  // namespace sorbex::sim
