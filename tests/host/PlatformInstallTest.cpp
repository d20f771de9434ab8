// The platform services as installation and deactivation set them up.
#include "OptionFixture.h"
#include "services/SimulationBits.h"

namespace sorbex::host {
namespace {

using PlatformInstall = OptionFixture;

TEST_F(PlatformInstall, KelvraLoadsTheLibraryBesideTheOptionAndUnloadsItAtDeactivation) {
  Install(2);  // everything simulated but the platform channel
  OptionContext& c = *option->Context();
  ASSERT_TRUE(c.session);
  // Install(2) leaves the simulation mask at exactly kSimWholeBus.
  EXPECT_EQ(c.simulationMask.load(), services::kSimWholeBus);
  EXPECT_EQ(c.platformLibraryResult, 0);
  EXPECT_TRUE(c.session->Platform().LibraryLoaded());
  std::string reply;
  // PlatformCommand returns false on success and true on failure, as the next test shows.
  EXPECT_FALSE(c.session->Platform().PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, "1;");
  Uninstall();
  EXPECT_FALSE(c.session->Platform().LibraryLoaded());
}

TEST_F(PlatformInstall, AConfiguredLibraryThatIsMissingLeavesTheChannelFailing) {
  // The configured path names a file that does not exist in the scratch folder.
  SetSwitch("SORBEXII", "KelvraCommLibrary", platform::StoredValue::String((base / "nothere.so").string()));
  Install(2);
  OptionContext& c = *option->Context();
  // The failed load is recorded as 1, yet Install still completes and the channel answers with a
  // bare ";".
  EXPECT_EQ(c.platformLibraryResult, 1);
  std::string reply;
  EXPECT_TRUE(c.session->Platform().PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, ";");
}

TEST_F(PlatformInstall, OtherFamiliesLoadNoLibrary) {
  UseFamily("tamrix");
  Install(2);
  OptionContext& c = *option->Context();
  ASSERT_TRUE(c.session);
  EXPECT_EQ(c.session->Platform().Family(), services::PlatformFamily::Tamrix);
  EXPECT_FALSE(c.session->Platform().LibraryLoaded());
  std::string reply;
  EXPECT_FALSE(c.session->Platform().PlatformCommand("CHAMBER?", reply));
  // A tamrix platform answers without the trailing ";" the kelvra library adds.
  EXPECT_EQ(reply, "1");
}

TEST_F(PlatformInstall, SequenceMeasurementHoldsTheControllersSequence) {
  Install(2);
  hostObject->Platform().SetControllerSequenceRunning(true);
  std::int32_t value = -1;
  // Handle 777 is registered for no kind.
  option->RunSequenceMeasurement(777, "SRX2AC 1 2", value);
  // Refused (unknown kind): held with "HOLDOFF 1 10080" and released with "HOLDOFF -1".
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(hostObject->Platform().Held());
  // Both the host's hold and the option's own marker are cleared after the refusal.
  EXPECT_FALSE(option->Context()->session->Platform().HoldMarker());
  std::vector<std::string> holds;
  for (const std::string& command : hostObject->Platform().CommandLog()) {
    if (command.find("HOLDOFF") != std::string::npos) holds.push_back(command);
  }
  EXPECT_EQ(holds, (std::vector<std::string>{"HOLDOFF 1 10080", "HOLDOFF -1"}));
}

TEST_F(PlatformInstall, DeactivationAsksWhileTheControllersSequenceRuns) {
  Install(2);
  hostObject->Platform().SetControllerSequenceRunning(true);
  // Answering No to the prompt makes Uninstall return 0 and leaves the activation installed.
  platform.prompts().QueueAnswer(platform::PromptAnswer::No);
  EXPECT_EQ(Uninstall(), 0);
  const auto prompts = platform.prompts().Records();
  ASSERT_EQ(prompts.size(), 1u);
  // The first 31 characters are exactly the prompt's first sentence.
  EXPECT_EQ(prompts[0].text.substr(0, 31), "A Sequence or Macro is running.");
  EXPECT_EQ(platform::Services::Get().activation().State(), platform::Activation::kInstalled);

  hostObject->Platform().SetControllerSequenceRunning(false);
  // Once the sequence has stopped, the deactivation proceeds without asking again, so the prompt
  // count stays 1.
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_EQ(platform.prompts().Records().size(), 1u);
}

}  // namespace
}  // namespace sorbex::host
