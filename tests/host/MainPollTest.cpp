// The option's installation arms the main window's poll, its first tick initialises, and the
// deactivation stops it and releases the bus.
#include "OptionFixture.h"

namespace sorbex::host {
namespace {

using MainPollTest = OptionFixture;

TEST_F(MainPollTest, InstallationStartsThePollAndDeactivationStopsIt) {
  EXPECT_EQ(Install(), 0);
  OptionContext& c = *option->Context();
  ASSERT_NE(c.main, nullptr);
  EXPECT_EQ(c.main->Tag(), session::PollTag::InitRequested);
  EXPECT_EQ(c.operationalState.load(), 2);  // simulated until the initialisation says otherwise

  for (int i = 0; i < 2; ++i) {
    platform.clock().Advance(session::VsmMain::kPollMs);
    platform.dispatcher().ProcessPending();
  }
  EXPECT_EQ(c.main->Tag(), session::PollTag::Running);
  EXPECT_TRUE(HasStatus("SORBEX II Running in Simulation mode"));
  EXPECT_TRUE(HasStatus("SORBEX II Ready"));
  EXPECT_TRUE(c.session->Connected());
  EXPECT_FALSE(c.main->SystemStatusText().empty());

  EXPECT_EQ(Uninstall(), 1);
  EXPECT_EQ(c.main->Tag(), session::PollTag::Stopped);
  EXPECT_FALSE(c.session->Connected());
  platform.clock().Advance(3 * session::VsmMain::kPollMs);
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(c.main->Tag(), session::PollTag::Stopped);
}

}  // namespace
}  // namespace sorbex::host
