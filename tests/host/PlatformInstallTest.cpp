// The platform services as installation and deactivation set them up.
#include "OptionFixture.h"

namespace sorbex::host {
namespace {

using PlatformInstall = OptionFixture;

TEST_F(PlatformInstall, KelvraLoadsTheLibraryBesideTheOptionAndUnloadsItAtDeactivation) {
  Install(2);  // everything simulated but the platform channel
  OptionContext& c = *option->Context();
  ASSERT_TRUE(c.platformServices);
  EXPECT_EQ(c.simulationMask.load(), 62);
  EXPECT_EQ(c.platformLibraryResult, 0);
  EXPECT_TRUE(c.platformServices->LibraryLoaded());
  std::string reply;
  EXPECT_FALSE(c.platformServices->PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, "1;");
  Uninstall();
  EXPECT_FALSE(c.platformServices->LibraryLoaded());
}

TEST_F(PlatformInstall, AConfiguredLibraryThatIsMissingLeavesTheChannelFailing) {
  SetSwitch("SORBEXII", "KelvraCommLibrary", platform::StoredValue::String((base / "nothere.so").string()));
  Install(2);
  OptionContext& c = *option->Context();
  EXPECT_EQ(c.platformLibraryResult, 1);
  std::string reply;
  EXPECT_TRUE(c.platformServices->PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, ";");
}

TEST_F(PlatformInstall, OtherFamiliesLoadNoLibrary) {
  UseFamily("tamrix");
  Install(2);
  OptionContext& c = *option->Context();
  ASSERT_TRUE(c.platformServices);
  EXPECT_EQ(c.platformServices->Family(), PlatformFamily::Tamrix);
  EXPECT_FALSE(c.platformServices->LibraryLoaded());
  std::string reply;
  EXPECT_FALSE(c.platformServices->PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, "1");
}

TEST_F(PlatformInstall, SequenceMeasurementHoldsTheControllersSequence) {
  Install(2);
  hostObject->Platform().SetControllerSequenceRunning(true);
  std::int32_t value = -1;
  option->RunSequenceMeasurement(777, "SRX2AC 1 2", value);
  // Refused (unknown kind): held with "HOLDOFF 1 10080" and released with "HOLDOFF -1".
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(hostObject->Platform().Held());
  EXPECT_FALSE(option->Context()->platformServices->HoldMarker());
  EXPECT_EQ(hostObject->Platform().HoldMinutes(), 0);
}

}  // namespace
}  // namespace sorbex::host
