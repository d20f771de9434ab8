// The Kelvra command channel: the simulated channel's answers, the communication library, the
// trace lines of the "GPIB" switch.
#include "PlatformFixture.h"

#include "platform/TextCodec.h"

namespace sorbex::services {
namespace {

using PlatformChannel = PlatformFixture;

// One row of the simulated channel's table: the command, the exact reply expected, and whether
// PlatformCommand should report failure (it returns true when the command failed).
struct SimAnswer {
  const char* command;
  const char* reply;
  bool failed;
};

// Every command goes through the simulated channel. Queries such as FIELD? and FORCE FIELD? get
// fixed replies. Bare TEMP?, TEMP 300, a truncated FORCE, an empty command and lower-case temp all
// fail with an empty reply. No row reaches the host's SetField or SetTemperature, and no prompt is
// shown.
TEST_F(PlatformChannel, SimulatedAnswersFirstMatchWins) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  const SimAnswer answers[] = {
      {"FIELD?", "0,1;", false},
      {"FORCE FIELD?", "0,1;", false},
      {"FIELD 100 10 0 1", ";", false},
      {"HOLDOFF 1 10080", "", false},
      {"LINE?", "60", false},
      {"TABLE 24,0,0", "", false},
      {"SEQSTAT?", "0;", false},
      {"FORCE SEQSTAT?", "0;", false},
      {"USERTEMP?", "25,402,405;", false},
      {"USERTEMP 0", "", false},
      {"MAPFUN 1", "", false},
      {"MAPDAT 3 -1 20 30", "", false},
      {"GETDAT? 2 1 2", "7,0,300.0", false},
      {"PRESCNF?", "3,6,100.000;", false},
      {"PRESCNF? 1", "", true},
      {"$LIMITS? TEMP 1", "50,400,1", false},
      {"$LIMITS? TEMP 2", "0.01,50", false},
      {"$LIMITS? FIELD 1", "", true},
      {"TEMP?", "", true},
      {"TEMP 300", "", true},
      {"FORCE", "", true},
      {"FORC", "", true},
      {"", "", true},
      {"temp 300 10 0", "", true},
  };
  for (const SimAnswer& a : answers) {
    // Starting at "stale" proves each call overwrote the reply, including the rows whose expected
    // reply is empty.
    std::string reply = "stale";
    // PlatformCommand's result is true on failure, so it is compared with failed directly.
    EXPECT_EQ(services->PlatformCommand(a.command, reply), a.failed) << a.command;
    EXPECT_EQ(reply, a.reply) << a.command;
  }
  EXPECT_EQ(CallsOf("SetField"), 0u);
  EXPECT_EQ(CallsOf("SetTemperature"), 0u);
  EXPECT_TRUE(platform.prompts().Records().empty());
}

// FORCE TEMP with three numbers is passed to the host: SetTemperature runs once and the platform
// then reports 250,5,1. The third number 1.7 arrives as the integer 1.
TEST_F(PlatformChannel, SimulatedTemperatureCommandDrivesTheHost) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  std::string reply;
  EXPECT_FALSE(services->PlatformCommand("FORCE TEMP 250 5 1.7;", reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(CallsOf("SetTemperature"), 1u);
  EXPECT_EQ(Sim().Command("TEMP?").text, "250,5,1;");
}

// On the simulated channel, CHAMBER commands only produce a prompt: the lower-cased command word
// followed by "should not be here". SetChamber is never called.
TEST_F(PlatformChannel, SimulatedChamberCommandsOnlyShowAMessage) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  std::string reply;
  services->PlatformCommand("CHAMBER?", reply);
  services->PlatformCommand("CHAMBER 5", reply);
  const auto records = platform.prompts().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "chamber? should not be here");
  EXPECT_EQ(records[1].text, "chamber should not be here");
  EXPECT_EQ(CallsOf("SetChamber"), 0u);
}

// Here the $LIMITS? TEMP answers come from the optionTempLimits seam instead of the fixed values
// in the first test. Which 1 yields three values and any other which yields two, joined by commas.
TEST_F(PlatformChannel, SimulatedLimitsComeFromTheOptionsTemperatureControl) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  PlatformSeams seams;
  seams.optionTempLimits = [](int which) {
    return which == 1 ? std::vector<double>{1.6, 1000, 0.5} : std::vector<double>{0.01, 1000};
  };
  services->SetSeams(seams);
  std::string reply;
  services->PlatformCommand("$LIMITS? TEMP 1", reply);
  EXPECT_EQ(reply, "1.6,1000,0.5");
  services->PlatformCommand("$LIMITS? TEMP 2", reply);
  EXPECT_EQ(reply, "0.01,1000");
}

// With the same seed the three $GETONE? draws repeat exactly. Channel 19 lands in [0.001, 0.002)
// and channel 52 in [10, 11). Two draws of channel 19 differ, so each call advances the generator.
TEST_F(PlatformChannel, RandomReadingsRepeatForOneSeed) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  auto draw = [&] {
    std::vector<double> values;
    std::string reply;
    for (const char* c : {"$GETONE? 19", "$GETONE? 52", "$GETONE? 19"}) {
      services->PlatformCommand(c, reply);
      values.push_back(ParseReply(reply, 0)[0]);
    }
    return values;
  };
  // Reseeding before each draw is what makes the second sequence equal the first.
  services->SetRandomSeed(42);
  const auto first = draw();
  services->SetRandomSeed(42);
  EXPECT_EQ(draw(), first);
  EXPECT_GE(first[0], 0.001);
  EXPECT_LT(first[0], 0.002);
  EXPECT_GE(first[1], 10);
  EXPECT_LT(first[1], 11);
  EXPECT_NE(first[0], first[2]);
}

// The GPIB switch is off for the first call and the argument false suppresses the second, so only
// the last two commands trace. Each gives a "W:" line and an "R:" line stamped with the 12 seconds
// the clock advanced.
TEST_F(PlatformChannel, GpibTraceWritesTheCommandAndItsReply) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  std::string reply;
  services->PlatformCommand("LINE?", reply);  // switch off: nothing
  logs.trace.SetSwitches(kTraceGpib);
  AdvanceSeconds(12);
  services->PlatformCommand("LINE?", reply, false);  // trace not asked: nothing
  services->PlatformCommand("LINE?", reply);
  // The three-byte UTF-8 character cannot be narrowed to 8 bits and is traced as "?"; its reply
  // line is empty.
  services->PlatformCommand("SAMPLE \xE2\x82\xAC", reply);
  EXPECT_EQ(TraceTexts(), (std::vector<std::string>{"12.000 W: LINE?", "12.000 R: 60", "12.000 W: SAMPLE ?",
                                                    "12.000 R: "}));
}

// With the library loaded and mask 0, FORCE FIELD 1000 100 0 1 answers ";" and ten seconds later
// FIELD? reads 1000 with status 4. An unknown command fails but still gets ";". Unloading returns
// 0 once and 1 the second time.
TEST_F(PlatformChannel, LibraryRouteAnswersFromTheSimulatedPlatform) {
  auto services = MakeKelvraWithLibrary();
  ASSERT_TRUE(services->LibraryLoaded());
  std::string reply;
  EXPECT_FALSE(services->PlatformCommand("FORCE FIELD 1000 100 0 1", reply));
  EXPECT_EQ(reply, ";");
  AdvanceSeconds(10);
  EXPECT_FALSE(services->PlatformCommand("FIELD?", reply));
  EXPECT_EQ(reply, "1000,4;");
  EXPECT_TRUE(services->PlatformCommand("NOSUCH?", reply));
  EXPECT_EQ(reply, ";");
  EXPECT_EQ(services->UnloadPlatformLibrary(), 0);
  EXPECT_EQ(services->UnloadPlatformLibrary(), 1);
}

// A $redir command followed by a TEMP command posts one message with id 1234 to the registered
// window, delivered by ProcessPending. Unregistering the same handle returns 0, then 1.
TEST_F(PlatformChannel, LibraryRouteRedirectsReachTheWindow) {
  auto services = MakeKelvraWithLibrary();
  int received = 0;
  const auto window = platform.dispatcher().RegisterWindow([&](const platform::Message& m) {
    if (m.id == 1234) ++received;
  });
  const std::int32_t handle = services->RegisterForRedirects(window, 1234);
  ASSERT_NE(handle, 0);
  std::string reply;
  services->PlatformCommand("$redir temp VsmOven 6 0 0;", reply);
  services->PlatformCommand("TEMP 500 20 0;", reply);
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(received, 1);
  EXPECT_EQ(services->UnregisterFromRedirects(handle), 0);
  EXPECT_EQ(services->UnregisterFromRedirects(handle), 1);
  platform.dispatcher().UnregisterWindow(window);
}

// A registration made before the library was unloaded still receives the redirect when the
// simulated platform is driven directly.
TEST_F(PlatformChannel, ARedirectAfterTheLibraryWasUnloadedIsStillDelivered) {
  auto services = MakeKelvraWithLibrary();
  int received = 0;
  const auto window = platform.dispatcher().RegisterWindow([&](const platform::Message&) { ++received; });
  ASSERT_NE(services->RegisterForRedirects(window, 77), 0);
  services->UnloadPlatformLibrary();
  Sim().Command("$redir temp VsmOven 6 0 0;");
  Sim().Command("TEMP 500 20 0");
  platform.dispatcher().ProcessPending();
  EXPECT_EQ(received, 1);
  platform.dispatcher().UnregisterWindow(window);
}

// The path to load, the simulation mask, the expected LoadPlatformLibrary result and whether
// LibraryLoaded reports true afterwards.
struct LibraryCase {
  const char* name;
  std::string path;
  std::int32_t mask;
  std::int32_t result;
  bool loaded;
};

// A missing path and the incomplete library both return 1 and count as not loaded. In the
// simulated case loading returns 0, yet LibraryLoaded stays false and the command check is
// skipped.
TEST_F(PlatformChannel, MissingOrIncompleteLibraryCountsAsNotLoaded) {
  const LibraryCase cases[] = {
      {"missing", "/nonexistent/libkelvracomm.so", 0, 1, false},
      {"incomplete", SORBEX_INCOMPLETE_KELVRACOMM, 0, 1, false},
      {"complete", SORBEX_KELVRACOMM, 0, 0, true},
      {"simulated", "/nonexistent/libkelvracomm.so", services::kSimPlatformCommands, 0, false},
  };
  for (const LibraryCase& c : cases) {
    auto services = Make(PlatformFamily::Kelvra, c.mask);
    EXPECT_EQ(services->LoadPlatformLibrary(c.path), c.result) << c.name;
    EXPECT_EQ(services->LibraryLoaded(), c.loaded) << c.name;
    if (c.mask != 0) continue;
    std::string reply = "stale";
    // Without the library every command fails with the empty reply.
    EXPECT_EQ(services->PlatformCommand("LINE?", reply), !c.loaded) << c.name;
    // Loaded, LINE? answers "60;" through the library; not loaded, it fails with ";". The
    // simulated table answers "60" without the semicolon.
    EXPECT_EQ(reply, c.loaded ? "60;" : ";") << c.name;
  }
}

// With no stored value the path ends in libkelvracomm.so. A KelvraCommLibrary string under the
// machine hive's Configuration key replaces the whole path.
TEST_F(PlatformChannel, ConfigurationValueNamesAnotherLibrary) {
  EXPECT_EQ(std::filesystem::path(PlatformLibrary::PathFromSettings(platform.settings(), names)).filename(),
            "libkelvracomm.so");
  platform.settings().Write(platform::Hive::Machine, "SOFTWARE\\Ostrel\\SORBEXII\\Configuration", "KelvraCommLibrary",
                            platform::StoredValue::String("/opt/comm/libkelvracomm.so"));
  EXPECT_EQ(PlatformLibrary::PathFromSettings(platform.settings(), names), "/opt/comm/libkelvracomm.so");
}

}  // namespace
}  // namespace sorbex::services
