// A shut-down that cannot reach the module: every family still gives the host its temperature
// control back and forgets the module, and reports the shut-down as failed, in the operator's words.
#include <gtest/gtest.h>

#include "OvenFixture.h"

namespace sorbex::temperature::test {
namespace {

class OvenUnreachableShutDownTest : public OvenFixture, public ::testing::WithParamInterface<services::PlatformFamily> {
 protected:
  // Kelvra hosts report the redirect through their Platform() object, while the other families
  // report it on the host itself, so the check follows the family under test.
  bool HostRedirects() {
    return GetParam() == services::PlatformFamily::Kelvra ? hostObject_->Platform().TemperatureRedirected()
                                                          : hostObject_->TemperatureRedirected();
  }
};

TEST_P(OvenUnreachableShutDownTest, TheHostGetsItsTemperatureBackAndTheFailureIsReported) {
  Start(GetParam());
  // Start must already have handed temperature control to the module; otherwise the later
  // EXPECT_FALSE would pass without the shut-down doing anything.
  ASSERT_TRUE(HostRedirects());
  // The fault is injected only after start-up, so start-up succeeds and only the shut-down meets
  // the lost module.
  emulator_.InjectFault(sim::modules::OvenFault::LostNode);
  // Clearing the logs here lets HasStatus see only messages from the shut-down.
  ClearLogs();
  // ShutDown returns 1 when it cannot reach the module.
  EXPECT_EQ(oven_->ShutDown(), 1);
  for (const char* text : {"Error! Unable to shut down oven heater.", "Error shutting down oven, check log file."}) {
    EXPECT_TRUE(HasStatus(text)) << text;
  }
  EXPECT_FALSE(HostRedirects());
  EXPECT_FALSE(oven_->Active.load());
  EXPECT_FALSE(oven_->OvenAlive.load());
  EXPECT_FALSE(oven_->UsingPDOs.load());
  EXPECT_FALSE(oven_->StartingUp.load());
  EXPECT_FALSE(oven_->RedirectReceived.load());
}

// The name generator gives each family its suffix; the default branch names Brenvo, the only other
// value listed.
INSTANTIATE_TEST_SUITE_P(Families, OvenUnreachableShutDownTest,
                         ::testing::Values(services::PlatformFamily::Kelvra, services::PlatformFamily::Tamrix,
                                           services::PlatformFamily::Brenvo),
                         [](const auto& c) {
                           switch (c.param) {
                             case services::PlatformFamily::Kelvra: return std::string("Kelvra");
                             case services::PlatformFamily::Tamrix: return std::string("Tamrix");
                             default: return std::string("Brenvo");
                           }
                         });

}  // namespace
}  // namespace sorbex::temperature::test
