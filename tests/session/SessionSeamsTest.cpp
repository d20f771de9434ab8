// The session fills the seams of the pieces below it, and keeps a fake the options carry.
#include <algorithm>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "services/SimulationBits.h"
#include "services/TraceList.h"

namespace sorbex::session::test {
namespace {

using SessionSeams = SessionFixture;

// The command travels from the session's link to the platform host; the call returns false while
// still filling the reply, and the host's call record must contain GetChamber to show the request
// really reached it.
TEST_F(SessionSeams, APlatformCommandFromTheBusReachesThePlatformServices) {
  auto session = Make(PlatformOptions());
  std::string reply;
  EXPECT_FALSE(session->Link().PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, "1");
  const auto calls = hostObject_->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "GetChamber"), calls.end());
}

TEST_F(SessionSeams, TheAcModuleReadsThePlatform) {
  // The simulated module takes its readings snapshot at every start, without the bus.
  mask_ = services::kSimAcModule;
  auto session = Make(PlatformOptions());
  ASSERT_EQ(session->Connect(), 0);
  const auto module = session->AcModule();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->Initialize(), 0);
  ASSERT_EQ(module->StartMeasurement(), 0);
  services::PlatformSnapshot expected;
  session->Platform().GetSystemData(expected);
  const dc::TFields& taken = module->StartMeasureReadings;
  // The temperature is first checked to be set, because if both the reading and the snapshot held
  // NotSetValue the equality below would pass without any reading having been taken.
  EXPECT_NE(taken[2], dc::NotSetValue);
  EXPECT_EQ(taken[1], expected.packedStatus);
  EXPECT_EQ(taken[2], expected.temperature);
  EXPECT_EQ(taken[3], expected.field);
}

TEST_F(SessionSeams, DataFileMessagesGoToTheOptionsLogs) {
  auto session = Make(PlatformOptions());
  const std::string path = (dir_ / "run.dat").string();
  ASSERT_EQ(session->DataFiles().CreateDatafile(path, "title", {}), 0);
  EXPECT_TRUE(HasTrace("Creating datafile: " + path));
}

TEST_F(SessionSeams, AFakeInTheOptionsIsKept) {
  SessionOptions options = PlatformOptions();
  std::vector<std::string> sent;
  // The hook takes the place of the route to the host: it records each command and answers "fake",
  // so the session must hand its reply back unchanged.
  options.busHooks.platformCommand = [&sent](const std::string& command, std::string& reply) {
    sent.push_back(command);
    reply = "fake";
    return false;
  };
  auto session = Make(std::move(options));
  std::string reply;
  EXPECT_FALSE(session->Link().PlatformCommand("CHAMBER?", reply));
  EXPECT_EQ(reply, "fake");
  EXPECT_EQ(sent, std::vector<std::string>{"CHAMBER?"});
  const auto calls = hostObject_->Calls();
  // GetChamber must be absent from the host's calls, which shows the fake was used instead of the
  // host rather than alongside it.
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "GetChamber"), calls.end());
}

}  // namespace
}  // namespace sorbex::session::test
