#pragma once
// An option installed into the host stand-in on the deterministic platform, with its option
// folder in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/HostRegistration.h"
#include "host/TOption.h"
#include "platform/ProcessIdentity.h"
#include "platform/TestPlatform.h"
#include "sim/host/HostStandIn.h"
#include "sim/host/OptionTree.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::host {

class OptionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // remove_all clears whatever an earlier run left in a folder of the same name before the
    // option creates its own.
    base = std::filesystem::temp_directory_path() / ::sorbex::test::TestFolderName("sorbex-option-");
    std::filesystem::remove_all(base);
    HostRegistration registration;
    for (const char* progId : {"ZV.MERIDAN.KELVRA.1", "ZV.MERIDAN.TAMRIX.1", "ZV.MERIDAN.BRENVO.1"}) {
      // Every program id hands out the same hostObject, reached through this, so the fixture must
      // outlive the registration; TearDown clears it.
      registration.progIds[progId] = [this] { return hostObject; };
    }
    RegisterHost(registration);
    // Tests can replace this seam, as NoExceptionCrossesTheInterface does, before calling Install.
    SetOptionSeams(OptionSeams{[this] { return windows; }});
    services::HostClient::ResetRedirectsForTest();
    UseFamily("kelvrahost");
  }

  void TearDown() override {
    // The option is destroyed first, while the seams and the host registration it may still use
    // are in place.
    option.reset();
    SetOptionSeams({});
    RegisterHost({});
    platform::SetProgramName("");
    std::filesystem::remove_all(base);
  }

  // Makes the option folder as the installer does and points the family's App Paths value at it.
  void UseFamily(const std::string& program, const std::string& shortName = "SORBEXII") {
    platform::SetProgramName(program);
    sim::CreateOptionFolders(base / shortName);
    // Any program other than tamrix or brenvo maps to KELVRAHOST.EXE; the Path value points at
    // base/Meridan, not at the option folder.
    std::string exe = program == "tamrix" ? "TAMRIX.EXE" : program == "brenvo" ? "BRENVO.EXE" : "KELVRAHOST.EXE";
    platform.settings().Write(platform::Hive::Machine,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + exe, "Path",
                              platform::StoredValue::String(base.string() + "/Meridan"));
  }

  void SetSwitch(const std::string& shortName, const std::string& name, platform::StoredValue value) {
    platform.settings().Write(platform::Hive::Machine, "SOFTWARE\\Ostrel\\" + shortName + "\\Configuration", name, value);
  }

  // The value starts at -1, so a call that never writes it is told apart from 0 and 1.
  std::int32_t Install(std::int32_t bSimulate = 1) {
    std::int32_t value = -1;
    EXPECT_EQ(option->Install(100, 7, bSimulate, value), kOk);
    return value;
  }

  std::int32_t Uninstall() {
    std::int32_t value = -1;
    EXPECT_EQ(option->Uninstall(value), kOk);
    return value;
  }

  // The status window's lines without their time stamps.
  std::vector<std::string> StatusTexts() const {
    std::vector<std::string> texts;
    for (const std::string& line : option->Context()->logs->statusLog.Window().Lines()) {
      // A line of 21 characters or fewer is kept whole.
      texts.push_back(line.size() > 21 ? line.substr(21) : line);
    }
    return texts;
  }

  bool HasStatus(const std::string& text) const {
    const auto texts = StatusTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Trace lines of the sequence category that end with text.
  bool HasTrace(const std::string& text) const {
    for (const std::string& line : option->Context()->logs->debugWindow.Lines()) {
      // Compares only the last text.size() characters; a line shorter than text never matches.
      if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0) return true;
    }
    return false;
  }

  std::vector<std::string> MenuPaths() const {
    std::vector<std::string> paths;
    for (const auto& item : hostObject->Menu()) paths.push_back(item.path);
    return paths;
  }

  std::vector<std::string> KindNames() const {
    std::vector<std::string> names;
    for (const auto& m : hostObject->Measurements()) names.push_back(m.name);
    return names;
  }

  std::int32_t HandleOf(const std::string& kind) const {
    for (const auto& m : hostObject->Measurements()) {
      if (m.name == kind) return m.handle;
    }
    // Zero when no measurement has that name; SequenceCalls asserts against it.
    return 0;
  }

  // Declared before option, so the platform is built first and destroyed after the option.
  platform::TestPlatform platform;
  std::filesystem::path base;
  std::shared_ptr<sim::HostStandIn> hostObject = std::make_shared<sim::HostStandIn>();
  std::shared_ptr<HeadlessWindows> windows = std::make_shared<HeadlessWindows>();
  std::unique_ptr<TOption> option = std::make_unique<TOption>();
};

}  // namespace sorbex::host
