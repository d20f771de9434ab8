/*
 * Sets activation to installed for each test and wires the option's logs to the platform's
 * activation and dispatcher. The scratch folder is emptied at construction and removed at
 * destruction. Read and ReadLines load files byte for byte.
 */
#pragma once
// A deterministic platform, the option's logs, and a scratch folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/OptionLogs.h"
#include "platform/TestPlatform.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::services {

namespace fs = std::filesystem;

class HostFixture : public ::testing::Test {
 protected:
  HostFixture() {
    platform.activation().SetState(platform::Activation::kInstalled);
    // Clears anything already at dir, so every test starts with an empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~HostFixture() override { fs::remove_all(dir); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(Read(path));
    // getline drops each '\n', so a file ending in a newline gives no empty last line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  platform::TestPlatform platform;
  fs::path dir = fs::temp_directory_path() / ::sorbex::test::TestFolderName("sorbex-host-");
  services::OptionNames names = services::OptionNames::For(false);
  // logs is built from platform and names, so both must stay declared above it.
  services::OptionLogs logs{names, platform.activation(), platform.dispatcher()};
};

}  // namespace sorbex::services
