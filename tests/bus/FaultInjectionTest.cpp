/*
 * Runs a test module's handshake against a typed module emulator on the virtual bus, with one
 * fault injected before `Connect`, and checks three things: the returned status, the elapsed
 * simulated time and the status texts. The fixture registers the emulator at `kAcNode` when it is
 * built. `RunHandshake` then builds a fresh `TestModule`, runs the handshake with the boot-state
 * check and SROM list 1, and keeps the version strings it ends with. The remaining tests cover
 * calibration-list rendering, a short calibration value that stops the upload, and emergency
 * descriptions when one read aborts.
 */
#include <functional>

#include "tests/support/BusFixture.h"
#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"

namespace sorbex::bus::test {
namespace {

using sim::modules::CalibrationEntry;

class FaultInjectionTest : public BusFixture {
 protected:
  // The emulator exists from construction, so each test can configure or fault it before calling
  // `Connect`.
  FaultInjectionTest() : emulator_(AddEmulator<TypedModuleEmulator>(kAcNode)) {}

  int RunHandshake(config::ConfigList& srom) {
    TestModule module(link_, kAcNode);
    HandshakeSteps steps;
    steps.texts = HandshakeTexts::For("Unable to initialize Test module ");
    steps.checkBootState = true;
    steps.sromList = 1;
    steps.sromData = &srom;
    const int result = module.Handshake(steps);
    // The versions are recorded even when the handshake fails; with no board they read
    // "unknown/unknown".
    versions_ = module.HardwareVersion + "/" + module.SoftwareVersion;
    return result;
  }

  TypedModuleEmulator& emulator_;
  std::string versions_;
};

struct HandshakeFault {
  const char* name;
  std::function<void(cancomm::VirtualBus&, TypedModuleEmulator&)> inject;
  int status;
  const char* message;  // empty: none
  // Inclusive bounds, in milliseconds of the platform clock, on how long the handshake may take.
  std::int64_t minMs, maxMs;
};

class HandshakeFaultTest : public FaultInjectionTest, public ::testing::WithParamInterface<HandshakeFault> {};

TEST_P(HandshakeFaultTest, EndsWithAClearResult) {
  const HandshakeFault& c = GetParam();
  // Injecting before `Connect` keeps the fault in place for every step of the handshake.
  c.inject(*bus_, emulator_);
  Connect();
  config::ConfigList srom;
  const std::int64_t start = platform_.clock().NowMs();
  EXPECT_EQ(RunHandshake(srom), c.status);
  const std::int64_t took = platform_.clock().NowMs() - start;
  EXPECT_GE(took, c.minMs);
  EXPECT_LE(took, c.maxMs);
  // An empty message means no status text may be produced at all.
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(StatusTexts().empty());
  } else {
    // The expected text is the fixed prefix followed by the failing step, e.g. "(SearchNode)"
    // gives "CAN I/O Error, Unable to initialize Test module (SearchNode)".
    EXPECT_TRUE(HasStatus(std::string("CAN I/O Error, Unable to initialize Test module ") + c.message))
        << ::testing::PrintToString(StatusTexts());
  }
}

// Each case pairs a fault with its status, step label and time window. `CalibrationListStaysBusy`
// (busy time -1) must time out between 10000 and 11000 ms. `CalibrationSelectStalls` (2500 ms
// stall) must still succeed with no text, taking 2500 to 5000 ms. The case name doubles as the
// test name through the last lambda.
INSTANTIATE_TEST_SUITE_P(
    Faults, HandshakeFaultTest,
    ::testing::Values(
        HandshakeFault{"SilentNode", [](auto& bus, auto&) { bus.SetNodeSilent(kAcNode, true); },
                       ZV_TIMEOUT, "(SearchNode)", 0, 5000},
        HandshakeFault{"BootLoader", [](auto&, auto& m) { m.SetBootState(1); }, kInBootStateStatus, "(InBootState)", 0,
                       1000},
        HandshakeFault{"BootStateUnread", [](auto&, auto& m) { m.MuteObject(0x2000, 0); }, ZV_TIMEOUT,
                       "(InBootState)", 1000, 2000},
        HandshakeFault{"DeviceNameTimesOut", [](auto&, auto& m) { m.MuteObject(0x1008, 0); }, ZV_TIMEOUT,
                       "(DeviceName)", 1000, 2000},
        HandshakeFault{"HardwareVersionAborted",
                       [](auto&, auto& m) { m.InjectAbort(0x1009, 0, cancomm::abort::kHardware); }, ZV_SDO_ABORTED,
                       "(HardwareVersion)", 0, 1000},
        HandshakeFault{"SoftwareVersionAborted",
                       [](auto&, auto& m) { m.InjectAbort(0x100A, 0, cancomm::abort::kNoData); }, ZV_SDO_ABORTED,
                       "(SoftwareVersion)", 0, 1000},
        HandshakeFault{"CalibrationListStaysBusy", [](auto&, auto& m) { m.SetCalibrationBusyMs(-1); }, ZV_TIMEOUT,
                       "(CalibrationList)", 10000, 11000},
        HandshakeFault{"CalibrationSelectStalls", [](auto&, auto& m) { m.SetCalibrationSelectStallMs(2500); }, 0, "",
                       2500, 5000},
        HandshakeFault{"CalibrationListMissing", [](auto&, auto& m) { m.SetCalibrationList(1, {}); }, ZV_SDO_ABORTED,
                       "(CalibrationList)", 1000, 2000}),
    [](const auto& p) { return std::string(p.param.name); });

// No `Connect` here, so the handshake has no link: it returns `kNoLinkStatus` with a single
// NotInitialized text.
TEST_F(FaultInjectionTest, WithoutABoardTheHandshakeSaysNotInitialized) {
  config::ConfigList srom;
  EXPECT_EQ(RunHandshake(srom), kNoLinkStatus);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Error, Unable to initialize Test module (NotInitialized"}));
  EXPECT_EQ(versions_, "unknown/unknown");
}

// With the emulator muted, the read and the write each time out, yet both together finish within
// 2100 ms of simulated time. The read also zeroes the caller's value. Each warning carries the
// status as 10 and the traced transfer for parameter 14.
TEST_F(FaultInjectionTest, SdoTimeOutIsStatusTen) {
  Connect();
  emulator_.SetMuted(true);
  TestModule module(link_, kAcNode);
  double value = 5;
  const std::int64_t start = platform_.clock().NowMs();
  EXPECT_EQ(module.ReadSDO(14, value), ZV_TIMEOUT);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(module.SendSDO(14, 1), ZV_TIMEOUT);
  EXPECT_LE(platform_.clock().NowMs() - start, 2100);
  const auto texts = StatusTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].starts_with("CAN I/O Warning, SDO Read 10 ")) << texts[0];
  EXPECT_TRUE(texts[0].ends_with(" SdoRd:  22 3000 5 0 ")) << texts[0];
  EXPECT_EQ(texts[1], "CAN I/O Warning, SDO Write 10 SdoWr:  22 3000 5 1 U8: 1");
}

// `D` (double) prints as 0.1, while `E` (float) prints its widened double value to 15 significant
// digits. `F` keeps its embedded NUL. `G`, with code 11, yields no line and neither does `H` after
// it, yet the load still returns 1.
TEST_F(FaultInjectionTest, CalibrationEntriesRenderByType) {
  emulator_.SetCalibrationList(
      2, {CalibrationEntry::Unsigned("A", 1, 200), CalibrationEntry::Unsigned("B", 5, 65000),
          CalibrationEntry::Unsigned("C", 6, 4000000000u), CalibrationEntry::Double("D", 0.1),
          CalibrationEntry::Float("E", 0.1f), CalibrationEntry::Chars("F", std::string("x\0y", 3)),
          CalibrationEntry{"G", 11, {1}}, CalibrationEntry::Unsigned("H", 1, 1)});
  Connect();
  TestModule module(link_, kAcNode);
  config::ConfigList list;
  EXPECT_EQ(module.LoadSromData(kAcNode, 2, list), 1);
  std::vector<std::string> lines;
  for (const auto& e : list.Entries()) lines.push_back(e.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"A=200", "B=65000", "C=4000000000", "D=0.1", "E=0.100000001490116",
                                             std::string("F=x\0y", 5)}));
}

// `SHORT` carries two bytes for code 3; the upload keeps only the entry before it and still
// returns 1.
TEST_F(FaultInjectionTest, ShortCalibrationValueEndsTheUpload) {
  emulator_.SetCalibrationList(3, {CalibrationEntry::Unsigned("OK", 4, 7), CalibrationEntry{"SHORT", 3, {1, 2}}});
  Connect();
  TestModule module(link_, kAcNode);
  config::ConfigList list;
  EXPECT_EQ(module.LoadSromData(kAcNode, 3, list), 1);
  ASSERT_EQ(list.Size(), 1u);
  EXPECT_EQ(list.Entries()[0].text, "OK=7");
}

// Descriptions are appended after what the list already holds. Leading and trailing blanks are
// trimmed. An aborted read at sub-index 2 (the second description) takes a "{0,0} No description
// available" placeholder in its place.
TEST_F(FaultInjectionTest, DescriptionThatFailsToReadKeepsItsPlace) {
  emulator_.SetDescriptions({"{1,0} One", "{2,0} Two", "  {3,0} Three  "});
  emulator_.InjectAbort(0x2004, 2, cancomm::abort::kHardware);
  Connect();
  TestModule module(link_, kAcNode);
  std::vector<std::string> list{"kept"};
  EXPECT_EQ(module.LoadEmcyDescription(kAcNode, list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "{1,0} One", "{0,0} No description available", "{3,0} Three"}));
  // Aborting sub-index 0 instead makes the call return 0 and leaves the list at four entries.
  emulator_.InjectAbort(0x2004, 0, cancomm::abort::kHardware);
  EXPECT_EQ(module.LoadEmcyDescription(kAcNode, list), 0);
  EXPECT_EQ(list.size(), 4u);
}

}  // namespace
}  // namespace sorbex::bus::test
