/*
 * Checks HostClient with no host, where each call returns its not-connected answer, and against
 * sim::HostStandIn, which counts calls, can fail a named method and sets Unregister's answer. A
 * failed redirect call disables every redirect call for the whole process. That static state is
 * reset around each RedirectTest.
 */
#include "services/HostClient.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/host/HostStandIn.h"

namespace sorbex::services {
namespace {

TEST(HostClient, WithoutAHostEveryCallAnswersAsNotConnected) {
  services::HostClient client;
  double d = 0;
  std::int32_t i = 0;
  std::int32_t id = 0;
  std::int32_t hOption = 1;
  EXPECT_FALSE(client.Connected());
  // Each call has its own not-connected answer, 0, -1 or 1 as checked here, and AddMenuItem leaves
  // the id at 0.
  EXPECT_EQ(client.GetMacroState(), 0);
  EXPECT_EQ(client.GetPressure(d, i), -1);
  EXPECT_EQ(client.GetChamberTemp(d, i), -1);
  EXPECT_EQ(client.BaseSys_GetTemperature(d, i), -1);
  EXPECT_EQ(client.GetField(d, i), 1);
  EXPECT_EQ(client.SetField(1, 1, 0, 0), 1);
  EXPECT_EQ(client.GetTemperature(d, i), 1);
  EXPECT_EQ(client.SetChamber(2), 1);
  EXPECT_EQ(client.AddMenuItem(hOption, "&View,X", id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(client.RegisterMeasurement(hOption, "SRX2AC", "/SORBEX", 1), 0);
}

class RedirectTest : public ::testing::Test {
 protected:
  // RedirectsDisabled is shared by every client in the process. It is reset on both sides of each
  // test so one test's failure cannot reach the next.
  void SetUp() override { services::HostClient::ResetRedirectsForTest(); }
  void TearDown() override { services::HostClient::ResetRedirectsForTest(); }
  std::shared_ptr<sim::HostStandIn> host = std::make_shared<sim::HostStandIn>();
  services::HostClient client{host};

  long CallsOf(const std::string& name) const {
    const auto calls = host->Calls();
    return std::count(calls.begin(), calls.end(), name);
  }
};

TEST_F(RedirectTest, ARedirectErrorDisablesEveryRedirectCallForTheProcess) {
  EXPECT_EQ(client.RegisterRedirect(1, 0, 406, 396), 0);
  host->FailMethod("RegisterRedirect");
  EXPECT_EQ(client.RegisterRedirect(1, 0, 406, 396), -1);
  EXPECT_TRUE(services::HostClient::RedirectsDisabled());
  // Another client (a new installation in the same process) is refused too, without a host call.
  services::HostClient other(host);
  // A client made after the failure gets -2 or -1 without reaching the host. Both counted
  // RegisterRedirect calls are client's.
  EXPECT_EQ(other.RegisterRedirectEx(406, 406, 4), -2);
  EXPECT_EQ(other.UnregisterRedirect(0, 0), -2);
  EXPECT_EQ(other.RegisterRedirect(1, 0, 406, 406), -1);
  EXPECT_EQ(CallsOf("RegisterRedirectEx"), 0);
  EXPECT_EQ(CallsOf("UnregisterRedirect"), 0);
  EXPECT_EQ(CallsOf("RegisterRedirect"), 2);
}

TEST_F(RedirectTest, UnregisterThatAnswersNonzeroIsRepeatedWithZeros) {
  host->SetUnregisterRedirectResult(3);
  // The host's answer of 3 makes the client call again with (0, 0), and the client then returns 0.
  EXPECT_EQ(client.UnregisterRedirect(7, 1), 0);
  EXPECT_EQ(host->UnregisterArguments(), (std::vector<std::pair<int, int>>{{7, 1}, {0, 0}}));
}

TEST_F(RedirectTest, OtherHostErrorsAnswerLikeAMissingHost) {
  host->FailMethod("GetField");
  double field = 0;
  std::int32_t status = 0;
  EXPECT_EQ(client.GetField(field, status), 1);
  // A failure outside the redirect calls leaves redirects enabled.
  EXPECT_FALSE(services::HostClient::RedirectsDisabled());
}

}  // namespace
}  // namespace sorbex::services
