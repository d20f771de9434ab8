#include "sim/host/OptionLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/ProcessIdentity.h"
#include "platform/Services.h"
#include "platform/TestPlatform.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::sim {
namespace {

TEST(OptionLibrary, TheHostLoadsTheOptionAndSharesItsProcessServices) {
  platform::TestPlatform platform;
  // The process id keeps this folder apart from other test processes running at once.
  const auto base = std::filesystem::temp_directory_path() / ("sorbex-dl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(base / "SORBEXII" / "System");
  std::filesystem::create_directories(base / "SORBEXII" / "LogFiles");
  platform::SetProgramName("tamrix");
  // The log is later read from base/SORBEXII, beside the Meridan folder this Path names.
  platform.settings().Write(platform::Hive::Machine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\TAMRIX.EXE",
                            "Path", platform::StoredValue::String(base.string() + "/Meridan"));
  // The option reads this switch from the host's store and asks the host's prompts.
  platform.settings().Write(platform::Hive::Machine, "SOFTWARE\\Ostrel\\SORBEXII\\Configuration", "ShowInstallDialog",
                            platform::StoredValue::Integer(1));
  // The one queued answer is used by the single prompt the install shows.
  platform.prompts().QueueChoice(0);

  OptionLibrary library(SORBEX_OPTION_LIBRARY);
  auto hostObject = std::make_shared<HostStandIn>();
  host::HostRegistration registration;
  registration.progIds["ZV.MERIDAN.TAMRIX.1"] = [hostObject] { return hostObject; };
  library.RegisterHost(registration);
  // The option's clock is the host's: five seconds on the host's manual clock show in its log.
  platform.clock().Advance(5000);
  {
    auto option = library.CreateOption();
    ASSERT_NE(option, nullptr);
    std::int32_t value = -1;
    ASSERT_EQ(option->Install(1, 2, 1, value), host::kOk);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(hostObject->Menu().size(), 9u);
    EXPECT_EQ(platform.prompts().Records().size(), 1u);
    // The option armed its poll timer on the host's dispatcher and clock.
    EXPECT_EQ(platform.activation().State(), platform::Activation::kInstalled);
    ASSERT_EQ(option->Uninstall(value), host::kOk);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(hostObject->Menu().empty());
  }
  std::ifstream log(base / "SORBEXII" / "LogFiles" / "SORBEXIILog.txt");
  std::string first;
  std::getline(log, first);
  // The five seconds advanced on the manual clock appear in the log's first line.
  EXPECT_EQ(first, "2026-01-01 12:00:05 5.000  2026-01-01 12:00:05");
  // An empty registration and an empty program name undo what this test set, so later tests do not
  // inherit them.
  library.RegisterHost({});
  platform::SetProgramName("");
  std::filesystem::remove_all(base);
}

TEST(OptionLibrary, AMissingLibraryIsAClearError) {
  try {
    OptionLibrary library("/nonexistent/libsorbexii.so");
    FAIL() << "loaded a missing library";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot load the option library /nonexistent/libsorbexii.so"), std::string::npos);
  }
}

}  // namespace
}  // namespace sorbex::sim
