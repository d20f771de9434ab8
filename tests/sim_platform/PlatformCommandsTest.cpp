// The simulated platform controller's text commands.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/TestPlatform.h"
#include "sim/platform/ProcessPlatform.h"
#include "sim/platform/SimulatedPlatform.h"

namespace sorbex::sim {
namespace {

class PlatformCommands : public ::testing::Test {
 protected:
  // Expects the command to succeed, reporting its error text if not, and returns the reply text.
  std::string Answer(const std::string& command) {
    const ControllerReply r = sim.Command(command);
    EXPECT_FALSE(r.failed) << command << ": " << r.errorText;
    return r.text;
  }

  platform::TestPlatform clock;
  SimulatedPlatform sim;
};

struct Exchange {
  const char* command;
  // A nullptr reply means the command must fail with a nonzero error code.
  const char* reply;  // nullptr: the command fails
};

TEST_F(PlatformCommands, ConversationInOrder) {
  // The exchanges run in order on one platform, so replies depend on earlier commands. For
  // example, CHAMBER 5 makes CHAMBER? answer 6, and TEMP 250 5 1 makes TEMP? answer 250,5,1.
  const Exchange exchanges[] = {
      {"FIELD?", "0,1;"},
      {"FORCE FIELD 500 100 0 1", ";"},
      {"TEMP?", "300,10,0;"},
      {"TEMP 250 5 1;", ";"},
      {"TEMP?", "250,5,1;"},
      {"TEMP 0.1 5 1", nullptr},
      {"TEMP 250", nullptr},
      {"CHAMBER?", "1;"},
      {"CHAMBER 5", ";"},
      {"CHAMBER?", "6;"},
      {"PRESCNF?", "2,6,100.000;"},
      {"CHAMBER 9", nullptr},
      {"$GETONE? 5", ";"},
      {"MAPDAT 5 -1 12.5 30", ";"},
      {"$GETONE? 5", "12.5;"},
      {"$GETONE? 1", "300;"},
      {"GETDAT? 2 1 2", "2,0.000,300;"},
      {"GETDAT? 34", "34,0.000,300,12.5;"},
      {"SEQSTAT?", "0;"},
      {"LINE?", "60;"},
      {"$LIMITS? FIELD 1", "-70000,70000,70000;"},
      {"$LIMITS? FIELD 2", "0.1,700;"},
      {"$LIMITS TEMP 1 1.7 402.0 1.0;", ";"},
      {"$LIMITS? TEMP 1", "1.7,402,1;"},
      {"$LIMITS TEMP 2 .01 20.0 .1;", ";"},
      {"$LIMITS? TEMP 2", "0.01,20,0.1;"},
      {"USERTEMP?", "0;"},
      {"USERTEMP 1 5 0", ";"},
      {"USERTEMP?", "1,5,0;"},
      {"CNTR_TEMP?", "300,2;"},
      {"$CRYO_TIMO? 1", nullptr},
      {"$CRYO_TIMO 1 30 30 300;", ";"},
      {"$CRYO_TIMO?", "1 30 30 300;"},
      {"BOGUS", ";"},
      {"", nullptr},
      {"FORCE ", nullptr},
  };
  // Each failing exchange must set both failed and a nonzero errorCode; each succeeding one must
  // match its reply text exactly.
  for (const Exchange& e : exchanges) {
    const ControllerReply r = sim.Command(e.command);
    if (e.reply == nullptr) {
      EXPECT_TRUE(r.failed) << e.command;
      EXPECT_NE(r.errorCode, 0) << e.command;
    } else {
      EXPECT_FALSE(r.failed) << e.command << ": " << r.errorText;
      EXPECT_EQ(r.text, e.reply) << e.command;
    }
  }
  // USERTEMP 1 5 0 from the conversation is kept as three values.
  EXPECT_EQ(sim.UserTemp(), (std::vector<double>{1, 5, 0}));
}

TEST_F(PlatformCommands, SequenceStateHoldAndScans) {
  sim.SetControllerSequenceRunning(true);
  EXPECT_EQ(Answer("SEQSTAT?"), "1;");
  // HOLDOFF 1 with 10080 sets the hold and records 10080 minutes; HOLDOFF -1 releases it.
  Answer("HOLDOFF 1 10080");
  EXPECT_TRUE(sim.Held());
  EXPECT_EQ(sim.HoldMinutes(), 10080);
  Answer("HOLDOFF -1");
  EXPECT_FALSE(sim.Held());
  Answer("SEQCTRL 0");
  EXPECT_EQ(Answer("SEQSTAT?"), "0;");
  // Each $REL_SCAN is counted, so two commands give a count of 2.
  Answer("$REL_SCAN 1");
  Answer("$REL_SCAN 1");
  EXPECT_EQ(sim.RelScanCount(), 2);
  // The text after the first number is stored under that number, so Restat(1) returns "5 6 7".
  Answer("$RESTAT 1 5 6 7");
  EXPECT_EQ(sim.Restat(1), "5 6 7");
  sim.SetMacroRunning(true);
  EXPECT_EQ(sim.MacroState(), 1);
}

TEST_F(PlatformCommands, SeqStatFaultSkipsTheGivenNumberOfAnswers) {
  // The next two SEQSTAT? queries fail; the third answers normally.
  sim.FailSeqStat(2);
  EXPECT_TRUE(sim.Command("SEQSTAT?").failed);
  EXPECT_TRUE(sim.Command("SEQSTAT?").failed);
  EXPECT_EQ(Answer("SEQSTAT?"), "0;");
}

TEST_F(PlatformCommands, RedirectedTemperatureCommandsGoToTheListeners) {
  std::atomic<int> calls{0};
  const std::int32_t handle = sim.AddRedirectListener([&] { ++calls; });
  // While temperature is redirected, TEMP reaches the listener once and TEMP? echoes the set
  // point. The platform's own status stays 1, showing it did not start moving.
  Answer("$redir temp VsmOven 6 0 0;");
  EXPECT_TRUE(sim.TemperatureRedirected());
  Answer("TEMP 400 20 0");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(Answer("TEMP?"), "400,20,0;");
  EXPECT_EQ(sim.Read().temperatureStatus, 1);  // the platform itself did not move
  // After redirection is turned off and the listener removed, TEMP 200 drives the platform itself:
  // its status becomes 6 and the call count stays at 1.
  Answer("$redir temp vsmoven 0 0 0;");
  sim.RemoveRedirectListener(handle);
  Answer("TEMP 200 20 0");
  EXPECT_EQ(calls.load(), 1);
  EXPECT_EQ(sim.Read().temperatureStatus, 6);
}

TEST_F(PlatformCommands, OneRegistrationPerProcess) {
  auto a = std::make_shared<SimulatedPlatform>();
  auto b = std::make_shared<SimulatedPlatform>();
  SetProcessPlatform(a);
  // The second registration replaces the first. Clearing a platform that is no longer registered
  // is ignored, so b stays registered until it is cleared itself.
  SetProcessPlatform(b);
  ClearProcessPlatform(a.get());  // no longer registered: nothing happens
  EXPECT_EQ(ProcessPlatform(), b);
  ClearProcessPlatform(b.get());
  EXPECT_EQ(ProcessPlatform(), nullptr);
}

TEST_F(PlatformCommands, ThreadsShareOnePlatform) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < 4; ++i) {
    // Four threads each send 200 MAPDAT commands on their own channel, mixed with queries, against
    // one platform.
    threads.emplace_back([this, i] {
      for (int k = 0; k < 200; ++k) {
        sim.Command("MAPDAT " + std::to_string(i) + " -1 " + std::to_string(k) + " 30");
        sim.Command("FIELD?");
        double t = 0;
        std::int32_t s = 0;
        sim.GetTemperature(t, s);
      }
    });
  }
  // Clearing the vector joins every jthread. Each channel then holds its last value, k = 199.
  threads.clear();
  EXPECT_EQ(sim.MappedChannels().size(), 4u);
  EXPECT_EQ(sim.MappedChannels().at(3), 199);
}

}  // namespace
}  // namespace sorbex::sim
