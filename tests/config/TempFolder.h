#pragma once
// A scratch folder per test process for configuration files.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sorbex::config {

class TempFolder {
 public:
  TempFolder()
      : dir_(std::filesystem::temp_directory_path() / ("sorbex-config-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~TempFolder() { std::filesystem::remove_all(dir_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with its separator, as the Calibration folder is given.
  std::string Folder() const { return dir_.string() + "/"; }
  std::string Put(const std::string& name, const std::string& text) const {
    const std::string path = Folder() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace sorbex::config
