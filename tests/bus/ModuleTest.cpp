/*
 * Tests typed module access (`TestModule`) against the typed emulator. Covered are the full
 * handshake, firmware version derivation, per-type encoding of parameters in object 0x3000, typed
 * trace lines, text and domain parameters, and segmented uploads. Also covered are dictionary
 * misses, unsupported types, behaviour without a board, aborts reported as warnings, and simulated
 * modules sharing the process `SimulationTable`. Each test builds the module after any emulator
 * setup and, where needed, after `Connect`.
 */
#include <cmath>
#include <cstring>

#include "tests/support/BusFixture.h"
#include "bus/SimulationTable.h"
#include "cancomm/SdoAbort.h"
#include "cancomm/ZvApi.h"
#include "platform/TextCodec.h"

namespace sorbex::bus::test {
namespace {

using Obj = TypedModuleEmulator;

// Callers and logs read these numbers.
static_assert(kSuccessStatus == 0 && kNotInDictionaryStatus == 3 && kNoLinkStatus == 6);

// Copies the float's in-memory bytes, for comparison with the raw bytes the emulator stores.
Bytes F32(float v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

class ModuleTest : public BusFixture {
 protected:
  // The emulator exists from construction, so tests can configure it before `Connect`.
  ModuleTest() : emulator_(AddEmulator<TypedModuleEmulator>(kAcNode)) {}
  TypedModuleEmulator& emulator_;
};

TEST_F(ModuleTest, ComesUpThroughTheHandshake) {
  // The 300 ms busy period adds to the one-second pause checked at the end, giving at least 1300
  // ms.
  emulator_.SetCalibrationBusyMs(300);
  Connect();
  logs_.trace.SetSwitches(services::kTraceSorbex);
  TestModule module(link_, kAcNode);
  config::ConfigList srom;
  HandshakeSteps steps;
  steps.texts = HandshakeTexts::For("Unable to initialize Test module ");
  steps.checkBootState = true;
  steps.sromList = 1;
  steps.sromData = &srom;
  const std::int64_t start = platform_.clock().NowMs();

  ASSERT_EQ(module.Handshake(steps), 0);

  EXPECT_EQ(module.DeviceName, "Ostrel SORBEX Module");
  EXPECT_EQ(module.HardwareVersion, "Rev B");
  EXPECT_EQ(module.SoftwareVersion, "2.10.3");
  EXPECT_EQ(module.SoftwareVersionNumber, (std::array<int, 3>{2, 10, 3}));
  // Derived as major*10000 + minor*100 + patch: 2*10000 + 10*100 + 3 = 21003.
  EXPECT_EQ(module.FwVersion, 21003);
  ASSERT_EQ(module.EmergencyDescription.size(), 6u);
  EXPECT_EQ(module.EmergencyDescription[4], "{8,1} Following error %ld");
  // Returns the index of the description starting with the given code, or -1 when none does.
  EXPECT_EQ(module.DescriptionNumber("{14,1}"), 3);
  EXPECT_EQ(module.DescriptionNumber("{9,9}"), -1);
  std::vector<std::string> lines;
  for (const auto& e : srom.Entries()) lines.push_back(e.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"GAIN=1.5", "SERIAL=A123", "COUNT=70000"}));
  // The list was busy for 300 ms, then the cursor was rewound with a one-second pause.
  EXPECT_GE(platform_.clock().NowMs() - start, 1300);
  EXPECT_TRUE(HasTrace("SdoRd:  22 2050 3 len: 1 data: 0"));
  EXPECT_TRUE(StatusTexts().empty());
}

TEST_F(ModuleTest, VersionRule) {
  TestModule module(link_, kAcNode);
  const struct {
    const char* text;
    int fw;
  } cases[] = {{"2.10.3", 21003}, {"2.x.3", 20003}, {"4", 40000}, {"1.2", 10200}, {"", 0}};
  for (const auto& c : cases) {
    module.SoftwareVersionNumber = {};
    module.SoftwareVersion = c.text;
    module.DeriveVersionNumbers();
    EXPECT_EQ(module.FwVersion, c.fw) << c.text;
  }
}

struct TypeCase {
  const char* name;
  int param;
  double written;
  std::uint8_t sub;   // where it lands in 0x3000
  Bytes wire;
  double readBack;
  // Reading the same parameter as an int, which rounds or wraps differently from the double read.
  int readInt;
};

class TypeRoundTrip : public ModuleTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(TypeRoundTrip, WritesTheWireValueAndReadsItBack) {
  const TypeCase& c = GetParam();
  Connect();
  TestModule module(link_, kAcNode);
  ASSERT_EQ(module.SendSDO(c.param, c.written), 0);
  EXPECT_EQ(emulator_.Raw(Obj::kTypedObject, c.sub), c.wire);
  double value = -1;
  ASSERT_EQ(module.ReadSDO(c.param, value), 0);
  // Compared as floats, because the Real32 cases pass through single precision.
  EXPECT_FLOAT_EQ(static_cast<float>(value), static_cast<float>(c.readBack));
  int integer = -1;
  ASSERT_EQ(module.ReadSDO(c.param, integer), 0);
  EXPECT_EQ(integer, c.readInt);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TypeRoundTrip,
    ::testing::Values(TypeCase{"BooleanSeven", 10, 7, 1, {255}, 1, 1}, TypeCase{"BooleanZero", 10, 0, 1, {0}, 0, 0},
                      TypeCase{"Signed8", 11, -5, 2, {0xFB}, -5, -5},
                      TypeCase{"Signed8HalfToEven", 11, 2.5, 2, {2}, 2, 2},
                      TypeCase{"Signed16", 12, -300, 3, {0xD4, 0xFE}, -300, -300},
                      TypeCase{"Signed32", 13, -70000, 4, {0x90, 0xEE, 0xFE, 0xFF}, -70000, -70000},
                      TypeCase{"Unsigned8HalfToEven", 14, 3.5, 5, {4}, 4, 4},
                      TypeCase{"Unsigned16", 15, 65535, 6, {0xFF, 0xFF}, 65535, 65535},
                      TypeCase{"Unsigned32HalfToEven", 16, 2.5, 7, {2, 0, 0, 0}, 2, 2},
                      TypeCase{"Unsigned32High", 16, 4000000000.0, 7, {0x00, 0x28, 0x6B, 0xEE}, 4000000000.0,
                               static_cast<int>(static_cast<std::int32_t>(4000000000u))},
                      TypeCase{"Real32MilliScale", 17, 2.5, 8, F32(0.0025f), 2.5, 2},
                      TypeCase{"Real32TenScale", 18, 3, 9, F32(30.0f), 3, 3},
                      TypeCase{"Real32ScaleOneIsOne", 24, 5, 10, F32(5.0f), 5, 5},
                      TypeCase{"Real32TenthScale", 25, 5, 10, F32(0.5f), 5, 5},
                      TypeCase{"Real32HundredthScale", 26, 5, 10, F32(0.05f), 5, 5},
                      TypeCase{"Real32ThousandScale", 27, 5, 10, F32(5000.0f), 5, 5}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ModuleTest, TracesTypedTransfers) {
  Connect();
  logs_.trace.SetSwitches(services::kTraceSorbex);
  TestModule module(link_, kAcNode);
  ASSERT_EQ(module.SendSDO(17, 2.5), 0);
  ASSERT_EQ(module.SendSDO(11, -1), 0);
  double value = 0;
  ASSERT_EQ(module.ReadSDO(17, value), 0);
  ASSERT_EQ(module.ReadSDO(11, value), 0);
  const auto traces = TraceTexts();
  // The write of -1 to parameter 11 traces as `U8: 255`, but the read traces as `S8: -1`. The R32
  // read prints the float widened to double.
  EXPECT_EQ(traces, (std::vector<std::string>{
                        "SdoWr:  22 3000 8 4 R32: 0.0025", "SdoWr:  22 3000 2 1 U8: 255",
                        "SdoRd:  22 3000 8 4 R32: " + platform::FormatG(static_cast<double>(0.0025f)),
                        "SdoRd:  22 3000 2 1 S8: -1"}));
}

TEST_F(ModuleTest, TextParametersTravelAsBytes) {
  Connect();
  TestModule module(link_, kAcNode);
  // The text is zero-padded to the 16-byte domain object, and `ReadBytes` returns all 16 bytes.
  ASSERT_EQ(module.SendText(19, "abc"), 0);
  Bytes expected(16, 0);
  expected[0] = 'a';
  expected[1] = 'b';
  expected[2] = 'c';
  EXPECT_EQ(emulator_.Raw(Obj::kDomainObject, 0), expected);
  Bytes bytes;
  ASSERT_EQ(module.ReadBytes(19, bytes), 0);
  EXPECT_EQ(bytes, expected);
  std::string text;
  ASSERT_EQ(module.ReadText(1, text), 0);
  EXPECT_EQ(text, "Ostrel SORBEX Module");
  // Numbers and texts each have their own calls.
  int number = 5;
  // A mismatched call returns `kInvalidTypeStatus` and still zeroes the caller's number.
  EXPECT_EQ(module.ReadSDO(1, number), kInvalidTypeStatus);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(module.SendSDO(19, 1.0), kInvalidTypeStatus);
  EXPECT_EQ(module.ReadText(10, text), kInvalidTypeStatus);
}

TEST_F(ModuleTest, SegmentedUploadsArriveWhole) {
  Connect();
  TestModule module(link_, kAcNode);
  // Parameters 22 and 23 map to sub-indexes 1 and 2 of the long object, sized 190 and 20 bytes,
  // and the typed read must match the raw link read byte for byte.
  for (const auto& [param, sub, size, seed] :
       {std::tuple{22, 1, 190u, 3}, std::tuple{23, 2, 20u, 9}}) {
    Bytes typed;
    ASSERT_EQ(module.ReadBytes(param, typed), 0);
    EXPECT_EQ(typed, Obj::Pattern(size, static_cast<std::uint8_t>(seed)));
    std::array<std::uint8_t, 256> buffer{};
    std::uint16_t length = 0;
    ASSERT_EQ(can_->ReadSDO(kAcNode, Obj::kLongObject, buffer, length, static_cast<std::uint8_t>(sub)), 0);
    ASSERT_EQ(length, size);
    EXPECT_TRUE(std::equal(typed.begin(), typed.end(), buffer.begin()));
  }
}

TEST_F(ModuleTest, ParameterNotInTheDictionarySendsNothing) {
  Connect();
  logs_.trace.SetSwitches(services::kTraceSorbex);
  TestModule module(link_, kAcNode);
  double value = 9;
  // 30 lies past the end marker.
  for (const int param : {99, 30}) {
    EXPECT_EQ(module.SendSDO(param, 1.0), kNotInDictionaryStatus);
    EXPECT_EQ(module.ReadSDO(param, value), kNotInDictionaryStatus);
    EXPECT_EQ(value, 0);
  }
  EXPECT_TRUE(TraceTexts().empty());
  EXPECT_TRUE(StatusTexts().empty());
  // Outside the simulation table: refused before anything is stored.
  EXPECT_EQ(module.SendSDO(257, 1.0), kNotInDictionaryStatus);
  EXPECT_EQ(module.SendSDO(-1, 1.0), kNotInDictionaryStatus);
}

TEST_F(ModuleTest, UnsupportedTypeIsAnErrorAndNothingIsSent) {
  Connect();
  TestModule module(link_, kAcNode);
  const Bytes before = emulator_.Raw(Obj::kTypedObject, 10);
  // Parameter 20 has data type 9. It is rejected with an error text, and the emulator's bytes stay
  // as they were.
  EXPECT_EQ(module.SendSDO(20, 1.0), kInvalidTypeStatus);
  EXPECT_EQ(emulator_.Raw(Obj::kTypedObject, 10), before);
  EXPECT_TRUE(HasStatus("CAN I/O Error, Invalid CAN data type 9 SdoWr:  22 3000 10 8 "));
}

TEST_F(ModuleTest, WithoutABoardEveryOperationIsNoLink) {
  TestModule module(link_, kAcNode);
  // No `Connect`, so every call returns `kNoLinkStatus`, and the simulation table value set here
  // stays untouched.
  SimulationTable::Process().Set(40, 1.25);
  double value = 0;
  int integer = 0;
  std::string text;
  EXPECT_EQ(module.SendSDO(40, 7.0), kNoLinkStatus);
  EXPECT_EQ(module.SendSDO(40, 7), kNoLinkStatus);
  EXPECT_EQ(module.ReadSDO(40, value), kNoLinkStatus);
  EXPECT_EQ(module.ReadSDO(40, integer), kNoLinkStatus);
  EXPECT_EQ(module.ReadText(1, text), kNoLinkStatus);
  EXPECT_EQ(SimulationTable::Process().Get(40), 1.25);
}

TEST_F(ModuleTest, BusErrorsAreWarningsAndReadAsZero) {
  Connect();
  TestModule module(link_, kAcNode);
  // Reads and writes of the aborted sub-index return `ZV_SDO_ABORTED` as warnings. The read text
  // includes the abort code and the write text does not.
  emulator_.InjectAbort(Obj::kTypedObject, 5, cancomm::abort::kHardware);
  double value = 7;
  EXPECT_EQ(module.ReadSDO(14, value), ZV_SDO_ABORTED);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(module.SendSDO(14, 1), ZV_SDO_ABORTED);
  EXPECT_TRUE(HasStatus("CAN I/O Warning, SDO Read 11 6060000 SdoRd:  22 3000 5 0 "));
  EXPECT_TRUE(HasStatus("CAN I/O Warning, SDO Write 11 SdoWr:  22 3000 5 1 U8: 1"));
}

class SimulatedModuleTest : public BusFixture {
 protected:
  // Puts the link, the AC module and the motor into simulation.
  SimulatedModuleTest() : BusFixture(services::kSimCanLink | services::kSimAcModule | services::kSimMotor) {}
};

// Both modules read and write the same process simulation table. Integer reads round half to even:
// 3.7 gives 4, 2.5 gives 2. `ReadText` yields an empty string. The simulated handshake sets both
// versions to "Simulating" and runs `loadDefaults`.
TEST_F(SimulatedModuleTest, SimulationTableIsSharedAndRoundsHalfToEven) {
  Connect();
  EXPECT_EQ(link_->Handle(), 1);
  TestModule ac(link_, kAcNode, services::kSimAcModule);
  TestModule motor(link_, 10, services::kSimMotor, services::kTraceMotor);
  ASSERT_EQ(ac.SendSDO(20, 3.7), 0);
  int integer = 0;
  double value = 0;
  EXPECT_EQ(ac.ReadSDO(20, integer), 0);
  EXPECT_EQ(integer, 4);
  EXPECT_EQ(ac.ReadSDO(20, value), 0);
  EXPECT_DOUBLE_EQ(value, 3.7);
  EXPECT_EQ(motor.ReadSDO(20, value), 0);
  EXPECT_DOUBLE_EQ(value, 3.7);
  ASSERT_EQ(ac.SendSDO(20, 2.5), 0);
  EXPECT_EQ(motor.ReadSDO(20, integer), 0);
  EXPECT_EQ(integer, 2);
  EXPECT_EQ(ac.SetSimState(21, 8.5), 0);
  EXPECT_EQ(motor.GetSimState(21, value), 0);
  EXPECT_EQ(value, 8.5);
  std::string text = "x";
  EXPECT_EQ(ac.ReadText(1, text), 0);
  EXPECT_EQ(text, "");

  HandshakeSteps steps;
  bool defaults = false;
  steps.loadDefaults = [&] { defaults = true; };
  EXPECT_EQ(ac.Handshake(steps), 0);
  EXPECT_EQ(ac.HardwareVersion, "Simulating");
  EXPECT_EQ(ac.SoftwareVersion, "Simulating");
  EXPECT_TRUE(defaults);
}

TEST_F(SimulatedModuleTest, AModuleWithoutASimulationBitIsSimulated) {
  Connect();
  // Even with simulation bit 0, the module counts as simulated because the link is simulated.
  TestModule module(link_, kAcNode, 0);
  EXPECT_TRUE(module.Simulated());
  EXPECT_EQ(module.SendSDO(20, 1.5), 0);
}

}  // namespace
}  // namespace sorbex::bus::test
