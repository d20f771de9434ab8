// Readings, the sequence state, the hold and the system data on the three families.
#include "PlatformFixture.h"

#include <cmath>

namespace sorbex::services {
namespace {

using PlatformReadings = PlatformFixture;

// One way of reaching the platform: only Kelvra goes through the communication library, while the
// other two families use the host directly.
struct Route {
  const char* name;
  PlatformFamily family;
  bool library;  // Kelvra through the communication library
};

const Route kRoutes[] = {{"kelvra", PlatformFamily::Kelvra, true},
                         {"tamrix", PlatformFamily::Tamrix, false},
                         {"brenvo", PlatformFamily::Brenvo, false}};

// The platform heads for 10 at 5 per minute from 300, field for -2000 at 100 per second, chamber
// to 5, then 10 s pass. Every route must read the same values: temperature 300 - 5*10/60 = 300 -
// 5/6 with status 6, and field -100*10 = -1000 with status 6. Chamber status is 6, counted as high
// vacuum, and pressure is 0.5.
TEST_F(PlatformReadings, TheThreeRoutesReadTheSamePlatform) {
  Sim().SetTemperature(10, 5, 0);
  Sim().SetField(-2000, 100, 0, 1);
  Sim().SetChamber(5);
  AdvanceSeconds(10);
  for (const Route& r : kRoutes) {
    auto services = r.library ? MakeKelvraWithLibrary() : Make(r.family, 0);
    double t = 0, platformT = 0, field = 0;
    std::int32_t ts = 0, pts = 0, fs = 0, chamber = 0;
    EXPECT_EQ(services->ReadTemperature(t, ts), 0) << r.name;
    EXPECT_NEAR(t, 300 - 5.0 / 6, 1e-9) << r.name;
    EXPECT_EQ(ts, 6) << r.name;
    EXPECT_EQ(services->ReadPlatformTemperature(platformT, pts), 0) << r.name;
    EXPECT_NEAR(platformT, t, 1e-9) << r.name;
    EXPECT_EQ(services->ReadField(field, fs), 0) << r.name;
    EXPECT_EQ(field, -1000) << r.name;
    EXPECT_EQ(fs, 6) << r.name;
    EXPECT_EQ(services->ReadChamber(chamber), 0) << r.name;
    EXPECT_EQ(chamber, 6) << r.name;
    EXPECT_TRUE(services->ChamberInHiVac()) << r.name;
    EXPECT_EQ(services->ReadPressure(), 0.5) << r.name;
  }
}

// The seam's channel 6 is read from MAPDAT index 5. Until that index is written, the host's 300
// stays as the reading.
TEST_F(PlatformReadings, KelvraReadsTheOptionsTemperatureChannel) {
  auto services = MakeKelvraWithLibrary();
  PlatformSeams seams;
  seams.temperatureChannel = [] { return 6; };
  services->SetSeams(seams);
  double t = 0;
  std::int32_t status = 0;
  services->ReadTemperature(t, status);
  EXPECT_EQ(t, 300);  // channel 5 never written: the host's reading stays
  Sim().Command("MAPDAT 5 -1 4.25 30");
  services->ReadTemperature(t, status);
  EXPECT_EQ(t, 4.25);
}

// On Tamrix the platform temperature comes from controller parameter 164 through the seam, which
// fails for any other parameter. GetChamberTemp is still called on the host once.
TEST_F(PlatformReadings, TamrixPlatformTemperatureComesFromTheController) {
  auto services = Make(PlatformFamily::Tamrix, 0);
  PlatformSeams seams;
  seams.readControllerParameter = [](int p, double& v) {
    v = 77.5;
    return p == 164 ? 0 : 1;
  };
  services->SetSeams(seams);
  double t = 0;
  std::int32_t status = 0;
  EXPECT_EQ(services->ReadPlatformTemperature(t, status), 0);
  EXPECT_EQ(t, 77.5);
  EXPECT_EQ(CallsOf("GetChamberTemp"), 1u);
}

// After client.Release() no route has a host. The platform temperature read returns -1, sets t to
// 300 and zeroes status, which started at 5. Chamber reads fail, and pressure is NotSetValue on
// Tamrix and Brenvo.
TEST_F(PlatformReadings, WithoutTheHostReadingsStayUnread) {
  client.Release();
  for (const Route& r : kRoutes) {
    auto services = Make(r.family, services::kSimPlatformCommands);
    double t = 0;
    std::int32_t status = 5;
    EXPECT_EQ(services->ReadPlatformTemperature(t, status), -1) << r.name;
    EXPECT_EQ(t, 300) << r.name;
    EXPECT_EQ(status, 0) << r.name;
    EXPECT_NE(services->ReadChamber(status), 0) << r.name;
    EXPECT_FALSE(services->ChamberInHiVac()) << r.name;
    if (r.family != PlatformFamily::Kelvra) {
      EXPECT_EQ(services->ReadPressure(), NotSetValue) << r.name;
    }
  }
}

// Kelvra reports 2 for a running controller sequence, which Tamrix does not see. A running macro
// gives 1 on both, and on Kelvra it outranks the controller sequence.
TEST_F(PlatformReadings, SequenceStatusOnEachFamily) {
  auto kelvra = MakeKelvraWithLibrary();
  auto tamrix = Make(PlatformFamily::Tamrix, 0);
  EXPECT_EQ(kelvra->SequenceStatus(), 0);
  EXPECT_EQ(tamrix->SequenceStatus(), 0);
  Sim().SetControllerSequenceRunning(true);
  EXPECT_EQ(kelvra->SequenceStatus(), 2);
  EXPECT_EQ(tamrix->SequenceStatus(), 0);
  Sim().SetMacroRunning(true);
  EXPECT_EQ(kelvra->SequenceStatus(), 1);
  EXPECT_EQ(tamrix->SequenceStatus(), 1);
}

// When SEQSTAT? fails once, the status is asked again after exactly 500 ms on the fixture clock,
// and the retry sees the sequence (2). Two failures give 0. The platform's own SEQSTAT? answers
// "1;" meanwhile.
TEST_F(PlatformReadings, SequenceStatusAsksTheControllerAgainAfter500Ms) {
  auto services = MakeKelvraWithLibrary();
  Sim().SetControllerSequenceRunning(true);
  Sim().FailSeqStat(1);
  const auto before = platform.clock().NowMs();
  EXPECT_EQ(services->SequenceStatus(), 2);
  EXPECT_EQ(platform.clock().NowMs() - before, 500);
  Sim().FailSeqStat(2);
  EXPECT_EQ(services->SequenceStatus(), 0);  // no answer twice: nothing runs
  EXPECT_EQ(Sim().Command("SEQSTAT?").text, "1;");
}

// With no sequence running, both calls return 0 without touching the platform's hold, the marker
// or the host. With the sequence trace on, each still writes one line with its value and seqstatus
// 0.
TEST_F(PlatformReadings, HoldoffWhileNoSequenceRunsDoesNothing) {
  auto services = MakeKelvraWithLibrary();
  logs.trace.SetSwitches(kTraceSequence);
  EXPECT_EQ(services->SetHoldoff(0.1), 0);
  EXPECT_EQ(services->ReleaseHoldoff(0.2), 0);
  EXPECT_FALSE(Sim().Held());
  EXPECT_FALSE(services->HoldMarker());
  EXPECT_EQ(CallsOf("SetHoldoffState"), 0u);
  EXPECT_EQ(TraceTexts(), (std::vector<std::string>{"Set Holdoff 0.1 seqstatus = 0", "Release Holdoff 0.2 seqstatus = 0"}));
}

// While a macro runs, the hold goes through the host and SetHoldoff returns 1. While a controller
// sequence runs, it goes to the controller as a 10080-minute hold and sets the marker.
TEST_F(PlatformReadings, HoldoffThroughTheHostOrTheController) {
  auto services = MakeKelvraWithLibrary();
  Sim().SetMacroRunning(true);
  EXPECT_EQ(services->SetHoldoff(3.1), 1);
  EXPECT_TRUE(hostObject->Held());
  services->ReleaseHoldoff(3.1);
  EXPECT_FALSE(hostObject->Held());
  Sim().SetMacroRunning(false);

  Sim().SetControllerSequenceRunning(true);
  EXPECT_EQ(services->SetHoldoff(4.1), 0);
  EXPECT_TRUE(services->HoldMarker());
  EXPECT_TRUE(Sim().Held());
  EXPECT_EQ(Sim().HoldMinutes(), 10080);
  EXPECT_EQ(services->ReleaseHoldoff(4.2), 0);
  EXPECT_FALSE(services->HoldMarker());
  EXPECT_FALSE(Sim().Held());
  // Only this option's hold is released.
  Sim().Command("HOLDOFF 1 5");
  EXPECT_EQ(services->ReleaseHoldoff(4.3), 0);
  EXPECT_TRUE(Sim().Held());
}

// The field status sits in the second byte and the chamber status in the third, giving 6 + 256*6 +
// 65536*4. After 20 s the temperature is 300 - 5*20/60 = 300 - 5/3 and the field is 10*20 = 200.
// With the GPIB trace on, only the "Get system Data" line is written.
TEST_F(PlatformReadings, SystemDataPacksTheThreeStatuses) {
  auto services = Make(PlatformFamily::Kelvra, services::kSimPlatformCommands);
  Sim().SetTemperature(10, 5, 0);
  Sim().SetField(1000, 10, 0, 0);
  Sim().SetChamber(1);
  AdvanceSeconds(20);
  logs.trace.SetSwitches(kTraceGpib);
  PlatformSnapshot s;
  EXPECT_EQ(services->GetSystemData(s), 0);
  EXPECT_EQ(s.timeStamp, 20);
  EXPECT_EQ(s.packedStatus, 6 + 256 * 6 + 65536 * 4);
  EXPECT_NEAR(s.temperature, 300 - 5.0 / 3, 1e-9);
  EXPECT_EQ(s.field, 200);
  EXPECT_EQ(TraceTexts(), std::vector<std::string>{"Get system Data"});
  // A field status of 300 exceeds a byte, so only 300 & 0xFF = 44 lands in the second byte and
  // nothing spills into the chamber byte.
  Sim().ForceFieldStatus(300);  // only its low byte is packed
  services->GetSystemData(s);
  EXPECT_EQ(s.packedStatus, 6 + 256 * (300 & 0xFF) + 65536 * 4);
}

// Both the simulated channel and the library route give 300 when the platform's temperature is not
// a number.
TEST_F(PlatformReadings, SystemDataWithATemperatureThatIsNotANumber) {
  Sim().SetTemperatureNotANumber(true);
  struct Case {
    const char* name;
    std::int32_t mask;
    double temperature;
  };
  // Simulated channel: "GETDAT? 2 1 2" answers 300.0; library route: the platform's own NaN, so 300.
  for (const Case& c : {Case{"simulated", services::kSimPlatformCommands, 300}, Case{"library", 0, 300}}) {
    auto services = c.mask != 0 ? Make(PlatformFamily::Kelvra, c.mask) : MakeKelvraWithLibrary();
    PlatformSnapshot s;
    EXPECT_EQ(services->GetSystemData(s), 0) << c.name;
    EXPECT_EQ(s.temperature, c.temperature) << c.name;
  }
}

// On Brenvo a failing GetField makes GetSystemData return 1 with field NotSetValue. Temperature is
// still 300, and the packed status holds 1 in the low and third bytes and 0 for the field.
TEST_F(PlatformReadings, SystemDataReportsAFailingRead) {
  auto services = Make(PlatformFamily::Brenvo, 0);
  hostObject->FailMethod("GetField");
  PlatformSnapshot s;
  EXPECT_EQ(services->GetSystemData(s), 1);
  EXPECT_EQ(s.field, NotSetValue);
  EXPECT_EQ(s.temperature, 300);
  EXPECT_EQ(s.packedStatus, 1 + 65536 * 1);
}

}  // namespace
}  // namespace sorbex::services
