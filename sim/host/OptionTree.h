#pragma once
// What the option's installer leaves on disk: the option folder with its System, Calibration,
// LogFiles and Wizards folders, filled from an example tree; and the host's scratch base folder.
#include <filesystem>
#include <string>

namespace sorbex::sim {

// The four folders of an installed option under optionFolder (made when missing).
void CreateOptionFolders(const std::filesystem::path& optionFolder);

// Copies the example tree into a new option folder and adds the folders the examples lack. An
// option folder that already exists is left as it is. Throws std::runtime_error naming the folder
// when the examples are not a folder or the copy fails; nothing is left behind then.
void InstallOptionTree(const std::filesystem::path& examples, const std::filesystem::path& optionFolder);

// A new, empty folder in the temporary folder, removed with everything in it at destruction
// unless kept.
class ScratchFolder {
 public:
  // prefix: the start of the folder's name. Throws std::runtime_error when it cannot be made.
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

}  // namespace sorbex::sim
