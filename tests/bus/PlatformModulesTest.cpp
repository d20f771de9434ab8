/*
 * Exercises the TCM and Tamrix bus modules against emulated modules on a simulated bus, and also
 * checks the UTF-16 text helper and the dilution probe. Each fixture adds its emulator lazily.
 * Connect() then opens the link, and the module under test is either taken from can_ after
 * Create() or built directly on link_. Results are judged by return codes, by values read back
 * from the emulator's object dictionary, by the status and trace texts the fixture gathers, and by
 * the bus frame count. The simulated fixtures pass a mask that makes the modules answer without
 * putting any frame on the bus.
 */
#include "tests/support/BusFixture.h"
#include "bus/TTCM.h"
#include "bus/TTamrix.h"
#include "cancomm/CanFrame.h"
#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"
#include "sim/modules/DilutionProbeEmulator.h"
#include "sim/modules/PlatformControllerEmulator.h"
#include "sim/modules/TemperatureControlEmulator.h"

namespace sorbex::bus::test {
namespace {

using sim::modules::DilutionProbeEmulator;
using sim::modules::PlatformControllerEmulator;
using sim::modules::TemperatureControlEmulator;

class TcmTest : public BusFixture {
 protected:
  // Finalize is expected to write the saved 5000 back once Initialize has replaced the module's
  // timeout. Timeout() is reached through the class, not an object, so clearing replaced here
  // keeps one test's state from reaching the next.
  explicit TcmTest(std::int32_t mask = 0) : BusFixture(mask, services::PlatformFamily::Brenvo) {
    TTCM::Timeout().saved = 5000;
    TTCM::Timeout().replaced = false;
  }
  // Clears the class-level flag again, so a test that stopped before Finalize leaves no replaced
  // timeout behind.
  ~TcmTest() override { TTCM::Timeout().replaced = false; }
  // The emulator is created on first use only. A test can therefore prepare it before Connect, and
  // later calls return the same instance.
  TemperatureControlEmulator& Module() {
    if (module_ == nullptr) module_ = &AddEmulator<TemperatureControlEmulator>();
    return *module_;
  }
  TemperatureControlEmulator* module_ = nullptr;
};

TEST_F(TcmTest, CoilTemperatureEmergencySetsTheFault) {
  auto& module = Module();
  Connect();
  can_->Create();
  ASSERT_EQ(can_->Tcm->Initialize(3), 0);
  // Only an emergency whose description byte equals the line number found for "{11,9}" counts as
  // the coil temperature fault.
  const int line = module.DescriptionNumber("{11,9}");
  ASSERT_GT(line, 0);
  // Neither the wrong error code nor the neighbouring description number may set the fault, so
  // after one millisecond it must still read 0.
  module.RaiseEmergency(0x1000, static_cast<std::uint8_t>(line));  // not a module emergency
  module.RaiseEmergency(0xFF00, static_cast<std::uint8_t>(line + 1));
  Advance(1);
  EXPECT_EQ(can_->Tcm->CoilThermFault.load(), 0);
  module.RaiseEmergency(0xFF00, static_cast<std::uint8_t>(line));
  Advance(1);
  // The matching 0xFF00 emergency sets the fault to 15, and Finalize clears it back to 0.
  EXPECT_EQ(can_->Tcm->CoilThermFault.load(), 15);
  EXPECT_EQ(can_->Tcm->Finalize(false), 0);
  EXPECT_EQ(can_->Tcm->CoilThermFault.load(), 0);
}

TEST_F(TcmTest, ExtendsTheTimeOutWhileConnected) {
  auto& module = Module();
  Connect();
  can_->Create();
  ASSERT_NE(can_->Tcm, nullptr);
  // The fault is preset so the test can show that Initialize starts from a cleared value.
  can_->Tcm->CoilThermFault = 15;
  EXPECT_EQ(can_->Tcm->Initialize(3), 0);
  EXPECT_EQ(can_->Tcm->CoilThermFault.load(), 0);
  // While connected, the module's timeout reads 10000, double the saved 5000. Finalize writes 5000
  // back and clears replaced.
  EXPECT_EQ(module.TimeoutMs(), 10000u);
  EXPECT_EQ(can_->Tcm->CoilTemperatureNumber.load(), module.DescriptionNumber("{11,9}"));
  EXPECT_TRUE(StatusTexts().empty());
  EXPECT_EQ(can_->Tcm->Finalize(false), 0);
  EXPECT_EQ(module.TimeoutMs(), 5000u);
  EXPECT_FALSE(TTCM::Timeout().replaced.load());
}

TEST_F(TcmTest, ShortTimeOutAnswerIsLeftAlone) {
  auto& module = Module();
  // A short reply on the timeout object makes Initialize leave the timeout alone without a
  // warning. Finalize then must not overwrite it either, so the 7000 written directly into the
  // dictionary survives.
  module.InjectShortAnswer(TTCM::kTimeoutObject, 1, 2);
  Connect();
  TTCM tcm(link_);
  EXPECT_EQ(tcm.Initialize(3), 0);
  EXPECT_EQ(module.TimeoutMs(), 5000u);
  EXPECT_TRUE(StatusTexts().empty());
  module.Locked([](sim::modules::ObjectDictionary& d) { d.SetUnsigned(TTCM::kTimeoutObject, 1, 7000); });
  EXPECT_EQ(tcm.Finalize(false), 0);
  EXPECT_EQ(module.TimeoutMs(), 7000u);
}

TEST_F(TcmTest, TimeOutThatCannotBeReadIsAWarning) {
  auto& module = Module();
  // A hardware abort on the timeout object only yields a warning, and Initialize still returns 0.
  module.InjectAbort(TTCM::kTimeoutObject, 1, cancomm::abort::kHardware);
  Connect();
  TTCM tcm(link_);
  EXPECT_EQ(tcm.Initialize(3), 0);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Warning, Unable to reset the timeout on the TCM module."}));
}

TEST_F(TcmTest, SilentModuleIsReported) {
  // Node 3 is silenced before anything starts, so the node search fails and Initialize returns 1
  // with a SearchNode error.
  bus_->SetNodeSilent(3, true);
  Module();
  Connect();
  TTCM tcm(link_);
  EXPECT_EQ(tcm.Initialize(3), 1);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Error, Unable to initialize TCM module (SearchNode)"}));
}

TEST_F(TcmTest, WithoutABoardNothingHappens) {
  // Without Connect, Initialize returns 1 and leaves no status text, while Finalize still returns
  // 0.
  TTCM tcm(link_);
  EXPECT_EQ(tcm.Initialize(3), 1);
  EXPECT_EQ(tcm.Finalize(false), 0);
  EXPECT_TRUE(StatusTexts().empty());
}

class SimulatedTcmTest : public TcmTest {
 protected:
  // The simulation mask makes the TCM skip the bus: Initialize returning 1 is expected here, and
  // the frame count must not move.
  SimulatedTcmTest() : TcmTest(services::kSimTemperatureControl) {}
};

TEST_F(SimulatedTcmTest, NeverTouchesTheBus) {
  Module();
  Connect();
  const std::uint64_t frames = bus_->FramesCarried();
  TTCM tcm(link_);
  EXPECT_EQ(tcm.Initialize(3), 1);
  EXPECT_EQ(tcm.Finalize(false), 0);
  EXPECT_EQ(bus_->FramesCarried(), frames);
}

class TamrixTest : public BusFixture {
 protected:
  explicit TamrixTest(std::int32_t mask = 0) : BusFixture(mask, services::PlatformFamily::Tamrix) {}
  // Same lazy creation as in the TCM fixture.
  PlatformControllerEmulator& Controller() {
    if (controller_ == nullptr) controller_ = &AddEmulator<PlatformControllerEmulator>();
    return *controller_;
  }
  // Reads sub 1 of object 0x1800 under the emulator's lock; in CANopen this holds the identifier
  // of the first transmit PDO.
  std::uint32_t PdoId() {
    return static_cast<std::uint32_t>(
        Controller().Locked([](sim::modules::ObjectDictionary& d) { return d.Unsigned(0x1800, 1); }));
  }
  // Reads sub 2 of 0x1800, the CANopen transmission type.
  std::uint32_t PdoType() {
    return static_cast<std::uint32_t>(
        Controller().Locked([](sim::modules::ObjectDictionary& d) { return d.Unsigned(0x1800, 2); }));
  }
  PlatformControllerEmulator* controller_ = nullptr;
};

TEST_F(TamrixTest, IdentifiesTheControllerAndMovesItsProcessData) {
  Controller();
  Connect();
  can_->Create();
  ASSERT_NE(can_->Tamrix, nullptr);
  TTamrix& tamrix = *can_->Tamrix;
  // Besides reading the identity strings, Initialize is expected to leave the transmit PDO with
  // identifier 386 and transmission type 255.
  EXPECT_EQ(tamrix.Initialize(2), 0);
  EXPECT_EQ(tamrix.ModuleName, "Tamrix Controller");
  EXPECT_EQ(tamrix.DeviceName, "Ostrel Tamrix Controller");
  EXPECT_EQ(tamrix.HardwareVersion, "Rev C");
  EXPECT_EQ(tamrix.SoftwareVersion, "4.1.7");
  EXPECT_EQ(PdoId(), 386u);
  EXPECT_EQ(PdoType(), 255u);
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(TamrixTest, OtherProcessDataIdentifierIsLeftAlone) {
  // With the identifier preset to 0x190, Initialize leaves both the identifier and the type 254
  // untouched, so its rewrite depends on the identifier it finds.
  Controller().Locked([](sim::modules::ObjectDictionary& d) { d.SetUnsigned(0x1800, 1, 0x190); });
  Connect();
  TTamrix tamrix(link_);
  EXPECT_EQ(tamrix.Initialize(2), 0);
  EXPECT_EQ(PdoId(), 0x190u);
  EXPECT_EQ(PdoType(), 254u);
}

TEST_F(TamrixTest, BootLoaderIsReportedAndTheConnectionGoesOn) {
  // A controller in boot state is reported as an error, but Initialize still returns 0 and leaves
  // both versions as "unknown".
  Controller().SetBootState(1);
  Connect();
  TTamrix tamrix(link_);
  EXPECT_EQ(tamrix.Initialize(2), 0);
  EXPECT_EQ(tamrix.HardwareVersion, "unknown");
  EXPECT_EQ(tamrix.SoftwareVersion, "unknown");
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Error, Unable to initialize Tamrix Controller (InBootState)"}));
}

TEST_F(TamrixTest, FailuresEndInitializeWithTheirStatus) {
  TTamrix unconnected(link_);
  // Without Connect, Initialize returns kNoLinkStatus and logs the first of the three texts
  // checked below.
  EXPECT_EQ(unconnected.Initialize(2), kNoLinkStatus);
  // The abort on 0x1009 ends Initialize with ZV_SDO_ABORTED. DeviceName was read before it, and
  // the failure logs an SDO warning followed by the HardwareVersion error.
  Controller().InjectAbort(0x1009, 0, cancomm::abort::kHardware);
  Connect();
  TTamrix tamrix(link_);
  EXPECT_EQ(tamrix.Initialize(2), ZV_SDO_ABORTED);
  EXPECT_EQ(tamrix.DeviceName, "Ostrel Tamrix Controller");
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Error, Unable to initialize Tamrix Controller (NotInitialized)",
                                                     "CAN I/O Warning, SDO Read 11 06060000 SdoRd:  2 1009 0 0 ",
                                                     "CAN I/O Error, Unable to initialize Tamrix Controller (HardwareVersion)"}));
}

TEST_F(TamrixTest, TypedAccess) {
  auto& controller = Controller();
  Connect();
  // Tracing is switched on so that each SDO transfer leaves a line to check at the end.
  logs_.trace.SetSwitches(services::kTraceTamrix);
  TTamrix tamrix(link_);
  controller.SetChamberTemperature(4.5f);
  double temperature = 0;
  // As the traces show, each parameter number maps to a dictionary entry of its own type: 164 is
  // 6000 sub 3 S32, 161 is 6038 sub 1 U8, and 172 is 6038 sub 4 U32.
  EXPECT_EQ(tamrix.ReadSDO(164, temperature), 0);
  EXPECT_EQ(temperature, 4.5);
  EXPECT_EQ(tamrix.SendSDO(161, 1), 0);
  EXPECT_TRUE(controller.OptionTemperatureOn());
  // 2.5 is stored as 2, not 3, because a tie rounds to the even neighbour.
  EXPECT_EQ(tamrix.SendSDO(172, 2.5), 0);  // half to even
  int timeout = 0;
  EXPECT_EQ(tamrix.ReadSDO(172, timeout), 0);
  EXPECT_EQ(timeout, 2);
  // Checks that 65535, the top of the 16-bit range, comes back intact.
  EXPECT_EQ(tamrix.SendSDO(174, 65535.0), 0);
  EXPECT_EQ(tamrix.ReadSDO(174, timeout), 0);
  EXPECT_EQ(timeout, 65535);
  // A value above the signed 32-bit range must pass through double and come back as the same
  // unsigned 32-bit number.
  EXPECT_EQ(tamrix.SendSDO(190, static_cast<double>(0x80000186u)), 0);
  std::uint32_t id = 0;
  EXPECT_EQ(tamrix.ReadSDO(190, id), 0);
  EXPECT_EQ(id, 0x80000186u);
  EXPECT_EQ(tamrix.SendSDO(163, std::string("abc")), 0);
  std::string text;
  EXPECT_EQ(tamrix.ReadText(163, text), 0);
  EXPECT_EQ(text, "abc");
  std::vector<std::uint8_t> bytes;
  // Parameter 147 holds the device name as UTF-16 bytes.
  EXPECT_EQ(tamrix.ReadBytes(147, bytes), 0);
  EXPECT_EQ(Utf16BytesToText(bytes), "Ostrel Tamrix Controller");
  // Numbers and texts keep to their own calls.
  EXPECT_EQ(tamrix.ReadSDO(147, timeout), kInvalidTypeStatus);
  EXPECT_EQ(tamrix.SendSDO(163, 1.0), kInvalidTypeStatus);
  EXPECT_EQ(tamrix.ReadBytes(164, bytes), kInvalidTypeStatus);

  // Only the first three transfers are checked, so later calls may add more lines.
  const auto traces = TraceTexts();
  ASSERT_GE(traces.size(), 3u);
  EXPECT_EQ(traces[0], "SdoRd:  2 6000 3 4 S32: 4.5");
  EXPECT_EQ(traces[1], "SdoWr:  2 6038 1 1 U8: 1");
  EXPECT_EQ(traces[2], "SdoWr:  2 6038 4 4 U32: 2");
}

TEST_F(TamrixTest, ParameterNotInTheDictionaryNeverReachesTheBus) {
  Controller();
  Connect();
  logs_.trace.SetSwitches(services::kTraceTamrix);
  const std::uint64_t frames = bus_->FramesCarried();
  TTamrix tamrix(link_);
  double value = 7;
  // Unknown parameters fail with kNotInDictionaryStatus before any frame or trace, and the output
  // value keeps its 7.
  EXPECT_EQ(tamrix.ReadSDO(146, value), kNotInDictionaryStatus);
  EXPECT_EQ(tamrix.SendSDO(192, 1.0), kNotInDictionaryStatus);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(bus_->FramesCarried(), frames);
  EXPECT_TRUE(TraceTexts().empty());
}

TEST_F(TamrixTest, ReadErrorsAreLogged) {
  Controller().InjectAbort(0x6000, 3, cancomm::abort::kHardware);
  Connect();
  TTamrix tamrix(link_);
  double value = 7;
  // The aborted read returns ZV_SDO_ABORTED, leaves the value as it was, and logs one warning that
  // quotes the failed transfer.
  EXPECT_EQ(tamrix.ReadSDO(164, value), ZV_SDO_ABORTED);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(StatusTexts(), (std::vector<std::string>{"CAN I/O Warning, SDO Read 11 06060000 SdoRd:  2 6000 3 0 "}));
}

class SimulatedControllerTest : public TamrixTest {
 protected:
  SimulatedControllerTest() : TamrixTest(services::kSimOvenOrController) {}
};

// Under the simulation mask every call returns 0 even on a connected link. Reads leave numbers
// unchanged and byte vectors empty, and Initialize reports "Simulating", all without frames or
// traces.
TEST_F(SimulatedControllerTest, AnswersWithoutTheBusEvenOnALiveLink) {
  Controller();
  Connect();
  logs_.trace.SetSwitches(services::kTraceTamrix);
  const std::uint64_t frames = bus_->FramesCarried();
  TTamrix tamrix(link_);
  EXPECT_EQ(tamrix.SendSDO(161, 1), 0);
  double value = 7;
  EXPECT_EQ(tamrix.ReadSDO(164, value), 0);
  EXPECT_EQ(value, 7);
  // Starts with one byte so that clearing by ReadBytes is visible.
  std::vector<std::uint8_t> bytes{1};
  EXPECT_EQ(tamrix.ReadBytes(147, bytes), 0);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(tamrix.Initialize(2), 0);
  EXPECT_EQ(tamrix.SoftwareVersion, "Simulating");
  EXPECT_EQ(bus_->FramesCarried(), frames);
  EXPECT_TRUE(TraceTexts().empty());
}

// Bytes are read as little-endian UTF-16 and turned into UTF-8 up to the first zero character. The
// cases cover: text stopping at the zero unit, a trailing odd byte dropped, U+00E9 becoming two
// bytes, a surrogate pair becoming one four-byte character, an unpaired high surrogate becoming
// U+FFFD before 'x', and empty input.
TEST(Utf16Text, UpToTheFirstZeroCharacter) {
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {{{'A', 0, 'b', 0, 0, 0, 'c', 0}, "Ab"},
               {{'A', 0, 'b'}, "A"},
               {{0xE9, 0x00}, "\xC3\xA9"},
               {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
               {{0x00, 0xD8, 'x', 0}, "\xEF\xBF\xBDx"},
               {{}, ""}};
  for (const auto& c : cases) EXPECT_EQ(Utf16BytesToText(c.bytes), c.text);
}

class DilutionProbeTest : public BusFixture {};

TEST_F(DilutionProbeTest, ProbeAnswersOrTimesOut) {
  AddEmulator<DilutionProbeEmulator>();
  Connect();
  // ProbeDrModule returns 0 while the emulator answers, and returns ZV_TIMEOUT once node 17 is
  // silenced.
  EXPECT_EQ(ProbeDrModule(*link_), 0);
  bus_->SetNodeSilent(17, true);
  EXPECT_EQ(ProbeDrModule(*link_), ZV_TIMEOUT);
}

}  // namespace
}  // namespace sorbex::bus::test
