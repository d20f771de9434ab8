// Text commands translated into host calls on Tamrix and Brenvo.
#include "PlatformFixture.h"

namespace sorbex::services {
namespace {

using PlatformTranslation = PlatformFixture;

// The family, the command, the exact reply, whether it fails, and the single host call it must
// make, or "" for none.
struct Translated {
  PlatformFamily family;
  const char* command;
  const char* reply;
  bool failed;
  const char* call;  // the host call it makes, or ""
};

// The magnet limits 90000, 200 and 150 come back blank-separated, and the limits keyword is
// matched in either case. $LIMITS? FIELD with no number still calls GetMagnetLimits and answers
// empty. FIELD and TEMP set commands without FORCE fail with no host call, queries answer empty,
// and CHAMBER? asks GetChamber.
TEST_F(PlatformTranslation, CommandsBecomeHostCalls) {
  Sim().SetMagnetLimits(90000, 200, 150);
  const auto T = PlatformFamily::Tamrix;
  const auto B = PlatformFamily::Brenvo;
  const Translated cases[] = {
      {B, "$LIMITS? FIELD 1", "-90000 90000 90000", false, "GetMagnetLimits"},
      {T, "$limits? field 2", "200 150", false, "GetMagnetLimits"},
      {B, "$LIMITS? TEMP 1", "1.8 400 400", false, "GetTempLimits"},
      {T, "$LIMITS? TEMP 2", "0.01 50 400", false, "GetTempLimits"},
      {T, "$LIMITS? FIELD", "", false, "GetMagnetLimits"},
      {T, "FIELD 100 50 0", "", true, ""},
      {T, "FIELD?", "", false, ""},
      {B, "TEMP 300", "", true, ""},
      {B, "TEMP?", "", false, ""},
      {T, "CNTR_TEMP?", "", false, ""},
      {B, "CHAMBER?", "1", false, "GetChamber"},
      {T, "CHAMBER", "", true, ""},
      {T, "CHAMBER x", "", true, ""},
      {B, "USERTEMP 1", "", false, ""},
      {T, "SEQSTAT?", "", false, ""},
      {B, "HOLDOFF 1 10080", "", false, ""},
  };
  for (const Translated& c : cases) {
    auto services = Make(c.family, services::kSimPlatformCommands);
    // The host's call list is shared across rows, so only calls made after this row's construction
    // are compared.
    const std::size_t before = hostObject->Calls().size();
    std::string reply = "stale";
    EXPECT_EQ(services->PlatformCommand(c.command, reply), c.failed) << c.command;
    EXPECT_EQ(reply, c.reply) << c.command;
    const auto calls = hostObject->Calls();
    const std::vector<std::string> made(calls.begin() + static_cast<long>(before), calls.end());
    EXPECT_EQ(made, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.command;
  }
}

// A limits query whose host call fails fails, with no reply: zeros would pass for limits.
TEST_F(PlatformTranslation, ALimitsQueryWhoseHostCallFailsFails) {
  // With both host calls failing, every one of the four queries fails, and the stale reply is
  // replaced by an empty one.
  hostObject->FailMethod("GetTempLimits");
  hostObject->FailMethod("GetMagnetLimits");
  for (const char* command : {"$LIMITS? TEMP 1", "$LIMITS? TEMP 2", "$LIMITS? FIELD 1", "$LIMITS? FIELD 2"}) {
    auto services = Make(PlatformFamily::Brenvo, services::kSimPlatformCommands);
    std::string reply = "stale";
    EXPECT_TRUE(services->PlatformCommand(command, reply)) << command;
    EXPECT_EQ(reply, "") << command;
  }
}

// FORCE FIELD 10000 50 0 1 makes one SetField call. At 50 per second the field is 5000 after 100 s
// with status 6, and 10000 after 200 s with status 4.
TEST_F(PlatformTranslation, TamrixFieldCommandWithForceSetsTheField) {
  auto services = Make(PlatformFamily::Tamrix, 0);
  std::string reply;
  EXPECT_FALSE(services->PlatformCommand("FORCE FIELD 10000 50 0 1", reply));
  EXPECT_EQ(CallsOf("SetField"), 1u);
  AdvanceSeconds(100);
  double field = 0;
  std::int32_t status = 0;
  services->ReadField(field, status);
  EXPECT_EQ(field, 5000);
  EXPECT_EQ(status, 6);
  AdvanceSeconds(100);
  services->ReadField(field, status);
  EXPECT_EQ(field, 10000);
  EXPECT_EQ(status, 4);  // mode 1: driven, holding
}

// On Brenvo, TEMP and FORCE TEMP both reach the platform with rate and mode. The mark set by
// SetPlatformChamberMarked(4) is cleared by CHAMBER 5, and CHAMBER? then answers "6".
TEST_F(PlatformTranslation, TemperatureAndChamberCommandsDriveThePlatform) {
  auto services = Make(PlatformFamily::Brenvo, 0);
  std::string reply;
  EXPECT_FALSE(services->PlatformCommand("TEMP 295 10 0;", reply));
  EXPECT_EQ(Sim().Command("TEMP?").text, "295,10,0;");
  EXPECT_FALSE(services->PlatformCommand("FORCE TEMP 290 2.5 1", reply));
  EXPECT_EQ(Sim().Command("TEMP?").text, "290,2.5,1;");
  services->SetPlatformChamberMarked(4);
  EXPECT_TRUE(services->ChamberMark());
  EXPECT_FALSE(services->PlatformCommand("CHAMBER 5", reply));
  EXPECT_FALSE(services->ChamberMark());  // the command's form clears the mark
  services->PlatformCommand("CHAMBER?", reply);
  EXPECT_EQ(reply, "6");
}

// The value controller parameter 189 reads, the parameter writes expected in order, and how often
// the coil thermometer restart seam runs.
struct UserTempCase {
  const char* command;
  double parameter189;
  std::vector<std::pair<int, double>> writes;
  int restarts;
};

// USERTEMP 1 and 7 write parameter 162 with 1, and USERTEMP 0 writes it with 0. Parameter 185 gets
// 1 when 189 reads 3 or 5, but not when it reads 2. The restart runs only for a non-zero argument,
// and USERTEMP with no argument writes nothing.
TEST_F(PlatformTranslation, TamrixUserTempWritesTheControllersParameters) {
  const UserTempCase cases[] = {
      {"USERTEMP 1", 3, {{162, 1}, {185, 1}}, 1},
      {"USERTEMP 7", 2, {{162, 1}}, 1},
      {"USERTEMP 0", 5, {{162, 0}, {185, 1}}, 0},
      {"USERTEMP", 5, {}, 0},
  };
  for (const UserTempCase& c : cases) {
    auto services = Make(PlatformFamily::Tamrix, 0);
    std::vector<std::pair<int, double>> writes;
    int restarts = 0;
    PlatformSeams seams;
    seams.readControllerParameter = [&](int p, double& v) {
      v = p == 189 ? c.parameter189 : 0;
      return 0;
    };
    seams.writeControllerParameter = [&](int p, double v) {
      writes.emplace_back(p, v);
      return 0;
    };
    seams.restartCoilThermometer = [&] { ++restarts; };
    services->SetSeams(seams);
    std::string reply;
    services->PlatformCommand(c.command, reply);
    EXPECT_EQ(writes, c.writes) << c.command;
    EXPECT_EQ(restarts, c.restarts) << c.command;
  }
}

// With no seams set, USERTEMP 1 still reports success with an empty reply.
TEST_F(PlatformTranslation, WithoutTheControllerUserTempWritesNothing) {
  auto services = Make(PlatformFamily::Tamrix, 0);
  std::string reply;
  EXPECT_FALSE(services->PlatformCommand("USERTEMP 1", reply));
  EXPECT_EQ(reply, "");
}

}  // namespace
}  // namespace sorbex::services
