/*
 * Tests that SettingsLoad reads sorbexII.ini into TSystemData and ModuleSettings. They check that
 * bad values keep their defaults or are mended, CAN nodes outside 1 to 127 are refused, crossed AC
 * ranges fall back, and unread lines are counted and reported. They also cover missing files,
 * simulation masks combined with FORCE ON, window effects, the global data map, and opening and
 * rotating the debug log. Each fixture case writes the file text into the fixture directory, runs
 * a fresh SettingsLoad with the reporter, the trace and an effects collector, then inspects sd,
 * mod, the result and the recorded statuses. ApplySimulationSettings is tested on its own, without
 * the fixture.
 */
#include <gtest/gtest.h>

#include "HostFixture.h"
#include "services/SimulationBits.h"
#include "services/SettingsLoad.h"
#include "tests/config/RecordingReporter.h"

namespace sorbex::services {
namespace {

using config::RecordingReporter;
using services::kSimAcModule;
using services::kSimAll;
using services::kSimCanLink;
using services::kSimMotor;
using services::kSimOvenOrController;
using services::kSimPlatformCommands;
using services::kSimWholeBus;

// The configuration check prints the mask as a number.
static_assert(services::kSimPlatformCommands == 1 && services::kSimCanLink == 2 && services::kSimAcModule == 4 && services::kSimMotor == 8 &&
              services::kSimOvenOrController == 16 && services::kSimTemperatureControl == 32 && services::kSimAll == 63);

// Each test writes into the fixture directory and loads with the fixture's sd and mod, which the
// checks read afterwards.
class SettingsLoadTest : public HostFixture {
 protected:
  services::SettingsLoadResult Load(const std::string& text, std::uint32_t mask = 0, bool debugger = false) {
    Write(ini(), text);
    return Run(mask, debugger);
  }
  // Builds a fresh SettingsLoad per call with a fixed ByApp string and the debug log path in the
  // fixture directory. Each window-effects callback is appended to effects.
  services::SettingsLoadResult Run(std::uint32_t mask = 0, bool debugger = false) {
    services::SettingsLoadInput in;
    in.names = names;
    in.settingsFile = ini();
    in.debugLogFile = (dir / "SORBEXIIDebugLog.txt").string();
    in.byApp = "BYAPP,SORBEX II,1.0,1.2";
    in.debuggerAttached = debugger;
    in.simulationMask = mask;
    services::SettingsLoad load(report, logs.trace, [this](const services::SettingsWindowEffects& fx) { effects.push_back(fx); });
    return load.Run(in, sd, mod);
  }
  std::string ini() const { return (dir / "sorbexII.ini").string(); }
  // Matches level and exact text; complaints are checked at level 1 and the data map echo at level
  // 0.
  bool HasStatus(int level, const std::string& text) const {
    for (const auto& s : report.statuses) {
      if (s.first == level && s.second == text) return true;
    }
    return false;
  }

  RecordingReporter report;
  services::TSystemData sd;
  services::ModuleSettings mod;
  std::vector<services::SettingsWindowEffects> effects;
};

// One ini line, a function picking the field out of sd or mod, and the value that field must hold
// afterwards.
struct KeyCase {
  const char* line;
  double (*field)(const services::TSystemData&, const services::ModuleSettings&);
  double expected;
};

class KeyCheckTest : public SettingsLoadTest, public ::testing::WithParamInterface<KeyCase> {};

// Every case loads with status 0 and no unread key, so a bad value is mended or ignored, never
// counted as unread.
TEST_P(KeyCheckTest, WrongTypesKeepTheDefaultAndOutOfRangeValuesAreMended) {
  const KeyCase& c = GetParam();
  const services::SettingsLoadResult r = Load(std::string(c.line) + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.unreadKeys, 0);
  EXPECT_DOUBLE_EQ(c.field(sd, mod), c.expected);
}

// Makes a capture-free lambda, which converts to the plain function pointer KeyCase holds; the
// void casts silence the unused parameter.
#define FIELD(expr) [](const TSystemData& s, const ModuleSettings& m) { (void)s; (void)m; return static_cast<double>(expr); }

// MOMENT UNITS=7 keeps units 0 and factor 1, while 1 gives 0.001. RAWFILE ALLOWED keeps 0 outside
// 0 to 2 and cuts 1.5 to 1. Seconds become ms (2.5 to 2500, 90 to 90000) and 720 becomes 0.5 days.
// TRACE words add bits (motor 4, oven 16), and an overflowing CAN number keeps 22.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCheckTest,
    ::testing::Values(KeyCase{"MOMENT UNITS=7", FIELD(s.uu_units), 0}, KeyCase{"MOMENT UNITS=7", FIELD(s.emu_to_uu), 1},
                      KeyCase{"MOMENT UNITS=1", FIELD(s.emu_to_uu), 0.001},
                      KeyCase{"MOMENT UNITS=one", FIELD(s.uu_units), 0},
                      KeyCase{"RAWFILE ALLOWED=-1", FIELD(s.RawFileMode), 0},
                      KeyCase{"RAWFILE ALLOWED=3", FIELD(s.RawFileMode), 0},
                      KeyCase{"RAWFILE ALLOWED=2", FIELD(s.RawFileMode), 2},
                      KeyCase{"RAWFILE ALLOWED=1.5", FIELD(s.RawFileMode), 1},
                      KeyCase{"LINE FREQUENCY=50.5", FIELD(s.LineFrequency), 60},
                      KeyCase{"LINE FREQUENCY=50", FIELD(s.LineFrequency), 50},
                      KeyCase{"OPEN TEMPERATURE=abc", FIELD(s.OpenTemperature), 305},
                      KeyCase{"OPEN TEMPERATURE=290.5", FIELD(s.OpenTemperature), 290.5},
                      KeyCase{"SHUTDOWN TEMPERATURE DELAY=-5", FIELD(m.shutdownTemperatureDelayMs), 0},
                      KeyCase{"SHUTDOWN TEMPERATURE DELAY=2.5", FIELD(m.shutdownTemperatureDelayMs), 2500},
                      KeyCase{"SHUTDOWN TEMPERATURE DELAY=x", FIELD(m.shutdownTemperatureDelayMs), 60000},
                      KeyCase{"MOTOR IDLE TIMEOUT=90", FIELD(s.MotorIdleTimeout), 90000},
                      KeyCase{"FIELD HOLD TIMEOUT=720", FIELD(s.FieldTimeoutDays), 0.5},
                      KeyCase{"OVEN TYPE=3", FIELD(m.ovenType), 0},
                      KeyCase{"HARMONICS DEBUG=3", FIELD(s.HarmonicOverride), 3},
                      KeyCase{"HARMONICS DEBUG=3", FIELD(s.Harmonics), 0},
                      KeyCase{"SORBEXII CAN=30", FIELD(m.sorbexCan), 30},
                      KeyCase{"sorbexii can=99999999999", FIELD(m.sorbexCan), 22},
                      KeyCase{"GOOD CHI SQUARE=0.99", FIELD(s.ChiSquareGood), 0.99},
                      KeyCase{"AUTORANGE LOW=inf", FIELD(s.AutorangeLow), 0.0444},
                      KeyCase{"TRACE=Motor, oven", FIELD(s.TraceMode), 4 + 16},
                      KeyCase{"TRACE=gpib sorbex touchdown hysteresis acsteps tamrix sequence", FIELD(s.TraceMode),
                              1 + 2 + 8 + 32 + 64 + 128 + 256},
                      KeyCase{"PDO SCAN=0", FIELD(s.PdoScanSample), 0},
                      KeyCase{"HEARTBEAT TIME=12", FIELD(s.HeartbeatTime), 12}));

#undef FIELD

// The field as a pointer to member, its expected value, and the level-1 status expected, empty
// when none.
struct NodeCase {
  const char* line;
  int services::ModuleSettings::*field;
  int expected;
  const char* status;  // empty: none
};

// Lets gtest name a failing case by its ini line.
void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.line; }

class NodeNumberTest : public SettingsLoadTest, public ::testing::WithParamInterface<NodeCase> {};

// Narrowed to 8 bits, node 300 would address node 44: a node outside 1 to 127 keeps the default.
TEST_P(NodeNumberTest, OutsideTheBusTheDefaultStays) {
  const NodeCase& c = GetParam();
  const services::SettingsLoadResult r = Load(std::string(c.line) + "\n");
  EXPECT_EQ(r.unreadKeys, 0);
  EXPECT_EQ(mod.*c.field, c.expected);
  const std::string status = c.status;
  // An accepted node must leave no status at all.
  if (status.empty()) {
    EXPECT_TRUE(report.statuses.empty());
  } else {
    EXPECT_TRUE(HasStatus(1, status)) << status;
  }
}

// The values 300, -5, 0 and 128 are refused, and the message names each default (22, 12, 10, 2);
// the bounds 1 and 127 are kept.
INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeNumberTest,
    ::testing::Values(NodeCase{"SORBEXII CAN=300", &services::ModuleSettings::sorbexCan, 22, "Invalid SORBEXII CAN entry (300), using 22"},
                      NodeCase{"OVEN CAN=-5", &services::ModuleSettings::ovenCan, 12, "Invalid OVEN CAN entry (-5), using 12"},
                      NodeCase{"MOTOR CAN=0", &services::ModuleSettings::motorCan, 10, "Invalid MOTOR CAN entry (0), using 10"},
                      NodeCase{"TAMRIX CAN=128", &services::ModuleSettings::tamrixCan, 2, "Invalid TAMRIX CAN entry (128), using 2"},
                      NodeCase{"MOTOR CAN=127", &services::ModuleSettings::motorCan, 127, ""},
                      NodeCase{"OVEN CAN=1", &services::ModuleSettings::ovenCan, 1, ""}));

struct RangeCase {
  const char* name;
  const char* lines;
  double minAmplitude, maxAmplitude, minFrequency, maxFrequency;
  const char* message;  // empty: nothing refused
};

class RangeTest : public SettingsLoadTest, public ::testing::WithParamInterface<RangeCase> {};

// A range that leaves nothing between its limits would refuse every drive the operator asks for.
TEST_P(RangeTest, AnEmptyRangeKeepsTheDefaultsForBothLimits) {
  // The lines already end in newlines, so they are loaded as given.
  const RangeCase& c = GetParam();
  Load(c.lines);
  EXPECT_DOUBLE_EQ(mod.minAcAmplitude, c.minAmplitude);
  EXPECT_DOUBLE_EQ(mod.maxAcAmplitude, c.maxAmplitude);
  EXPECT_DOUBLE_EQ(mod.minAcFrequency, c.minFrequency);
  EXPECT_DOUBLE_EQ(mod.maxAcFrequency, c.maxFrequency);
  if (*c.message != '\0') {
    EXPECT_TRUE(HasStatus(1, c.message)) << c.message;
  }
}

// MIN AC FREQUENCY=20000 alone crosses the default maximum 10000, so both limits fall back to 10
// and 10000. Equal limits are kept, since they still leave one value.
INSTANTIATE_TEST_SUITE_P(
    Limits, RangeTest,
    ::testing::Values(
        RangeCase{"FrequencyMinimumAboveTheDefaultMaximum", "MIN AC FREQUENCY=20000\n", 0, 15, 10, 10000,
                  "sorbexII.ini Invalid entry: MIN AC FREQUENCY=20000 is above MAX AC FREQUENCY=10000, using the "
                  "defaults for both"},
        RangeCase{"AmplitudesCrossed", "MIN AC AMPLITUDE=5\nMAX AC AMPLITUDE=2\n", 0, 15, 10, 10000,
                  "sorbexII.ini Invalid entry: MIN AC AMPLITUDE=5 is above MAX AC AMPLITUDE=2, using the defaults for "
                  "both"},
        RangeCase{"EqualLimitsKept", "MIN AC FREQUENCY=100\nMAX AC FREQUENCY=100\n", 0, 15, 100, 100, ""},
        RangeCase{"NarrowedRangeKept", "MIN AC AMPLITUDE=1\nMAX AC AMPLITUDE=3\n", 1, 3, 10, 10000, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The shipped example file must load with no status, box, unread key or simulation. It gives coil
// serial VC1001 and 53 columns.
TEST_F(SettingsLoadTest, TheExampleFileReadsWithoutAnUnreadKey) {
  fs::copy_file(std::string(SORBEX_SOURCE_DIR) + "/examples/System/sorbexII.ini", ini());
  const services::SettingsLoadResult r = Run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.unreadKeys, 0);
  EXPECT_TRUE(report.statuses.empty());
  EXPECT_TRUE(report.warningBoxes.empty());
  EXPECT_TRUE(report.errorBoxes.empty());
  EXPECT_EQ(r.simulationMask, 0u);
  EXPECT_EQ(mod.coilSerial, "VC1001");
  EXPECT_EQ(sd.uu_units, 0);
  EXPECT_EQ(sd.ByAppForFile, "BYAPP,SORBEX II,1.0,1.2");
  EXPECT_EQ(sd.MaxSorbexColumns, 53);
}

// Vantor names change the defaults: identity VANTOR, maximum amplitude 4 and 38 columns, while its
// VANTOR CAN key is read.
TEST_F(SettingsLoadTest, DefaultsFollowTheVariant) {
  names = services::OptionNames::For(true);
  const services::SettingsLoadResult r = Load("VANTOR CAN=29\n", services::kSimMotor);
  EXPECT_EQ(r.unreadKeys, 0);
  EXPECT_EQ(mod.sorbexIdn, "VANTOR");
  EXPECT_DOUBLE_EQ(mod.maxAcAmplitude, 4);
  EXPECT_EQ(sd.MaxSorbexColumns, 38);
  EXPECT_EQ(sd.PdoScanSample, 0);  // the motor is simulated
}

// A repeated key counts as unread like a misspelled one, and the first value wins (units 1). A key
// under [X] is X:DIAGNOSTICS, so Diagnostics stays 0. Three unread lines give one warning box with
// the count.
TEST_F(SettingsLoadTest, UnreadLinesAreReportedAfterTheLastKey) {
  const services::SettingsLoadResult r = Load("MOMENT UNITS=1\nMISSPELED KEY=3\nMOMENT UNITS=0\n[X]\nDIAGNOSTICS=1\n");
  EXPECT_EQ(r.unreadKeys, 3);
  EXPECT_EQ(sd.uu_units, 1);
  EXPECT_EQ(sd.Diagnostics, 0);  // a key under a section is another key
  EXPECT_TRUE(HasStatus(1, "sorbexII.ini Misspelled or duplicate key in line: MISSPELED KEY=3"));
  EXPECT_TRUE(HasStatus(1, "sorbexII.ini Misspelled or duplicate key in line: MOMENT UNITS=0"));
  EXPECT_TRUE(HasStatus(1, "sorbexII.ini Misspelled or duplicate key in line: X:DIAGNOSTICS=1"));
  EXPECT_EQ(report.warningBoxes, std::vector<std::string>{"sorbexII.ini has 3 errors."});
}

// Whether an error box appears, and whether a file is written ending in the MOMENT UNITS default
// line.
struct MissingCase {
  const char* name;
  const char* text;  // nullptr: no file
  std::uint32_t mask;
  bool box;
  bool created;
};

class MissingFileTest : public SettingsLoadTest, public ::testing::WithParamInterface<MissingCase> {};

// A missing, comment-only or empty file returns a non-zero status and leaves the defaults 22 and
// 0.997. Under kSimAll no box appears and a file is created, while a missing file otherwise stays
// missing.
TEST_P(MissingFileTest, AllDefaultsApply) {
  const MissingCase& c = GetParam();
  if (c.text != nullptr) Write(ini(), c.text);
  const services::SettingsLoadResult r = Run(c.mask);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(HasStatus(1, "Incorrect or missing .ini file"));
  EXPECT_EQ(report.errorBoxes.size(), c.box ? 1u : 0u);
  EXPECT_EQ(mod.sorbexCan, 22);
  EXPECT_DOUBLE_EQ(sd.ChiSquareGood, 0.997);
  if (c.created) {
    EXPECT_EQ(ReadLines(ini()).back(), "MOMENT UNITS=0 ; 0-emu 1-Am2 -- modified 2026-01-01 12:00:00");
  } else if (c.text == nullptr) {
    EXPECT_FALSE(fs::exists(ini()));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MissingFileTest,
                         ::testing::Values(MissingCase{"Missing", nullptr, 0, true, false},
                                           MissingCase{"OnlyComments", "; nothing\n\n", services::kSimWholeBus, true, false},
                                           MissingCase{"MissingInFullSimulation", nullptr, services::kSimAll, false, true},
                                           MissingCase{"EmptyInFullSimulation", "", services::kSimAll, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// The starting mask, the SIMULATION and FORCE ON texts, the variant, and the expected mask and
// forced flag.
struct SimulationCase {
  const char* name;
  std::uint32_t before;
  const char* simulation;
  const char* forceOn;
  bool vantor;
  std::uint32_t after;
  bool forced;
};

class SimulationTest : public ::testing::TestWithParam<SimulationCase> {};

TEST_P(SimulationTest, ForceOnComesBeforeTheCanRule) {
  const SimulationCase& c = GetParam();
  // Forced starts as the opposite of the expected value, which proves ApplySimulationSettings
  // writes it.
  bool forced = !c.forced;
  EXPECT_EQ(services::ApplySimulationSettings(c.before, c.simulation, c.forceOn, c.vantor, forced), c.after);
  EXPECT_EQ(forced, c.forced);
}

// "can" gives kSimWholeBus, and FORCE ON oven then leaves 0 with forced set. Forcing what is not
// simulated changes nothing, and Vantor keeps its motor. Words match in any case. Forcing sorbex
// from kSimAll clears the AC module and CAN link bits: 63 & ~(4|2) = 57.
INSTANTIATE_TEST_SUITE_P(
    Masks, SimulationTest,
    ::testing::Values(SimulationCase{"CanSimulatesEveryBusModule", 0, "can", "", false, services::kSimWholeBus, false},
                      SimulationCase{"ForceOvenLeavesNothingSimulated", 0, "can", "oven", false, 0, true},
                      SimulationCase{"Words", 0, "Sorbex, Oven", "", false, services::kSimAcModule | services::kSimOvenOrController, false},
                      SimulationCase{"System", 0, "system", "", false, services::kSimPlatformCommands, false},
                      SimulationCase{"ForceSystemAfterFullSimulation", services::kSimAll, "", "system", false, services::kSimWholeBus, true},
                      SimulationCase{"ForceWhatIsNotSimulated", 0, "", "oven", false, 0, false},
                      SimulationCase{"VantorKeepsItsMotor", services::kSimMotor, "", "motor", true, services::kSimMotor, false},
                      SimulationCase{"ForceMotor", 0, "motor", "MOTOR", false, 0, true},
                      SimulationCase{"ForceTcm", 0, "tcm can", "tcm", false, 0, true},
                      SimulationCase{"ForceSorbexOfAll", services::kSimAll, "", "sorbex", false,
                                     services::kSimAll & ~(services::kSimAcModule | services::kSimCanLink), true}),
    [](const auto& p) { return std::string(p.param.name); });

// forcedOn is what makes the connection report the option initializing until it connects.
TEST_F(SettingsLoadTest, ForceOnThatTakesAModuleOutOfSimulationIsReportedAndBecomesTheSimulationNote) {
  // Forcing the oven after SIMULATION=can clears the mask, puts "oven" in InUseForce and the note,
  // and leaves the PDO scan at 1.
  const services::SettingsLoadResult r = Load("SIMULATION=can\nFORCE ON=oven\n");
  EXPECT_EQ(r.simulationMask, 0u);
  EXPECT_TRUE(r.forcedOn);
  EXPECT_EQ(sd.InUseForce, "oven");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].simulationNote, "oven");
  EXPECT_EQ(sd.PdoScanSample, 1);
}

// With only the motor simulated, forcing the oven takes nothing out, so forcedOn stays false and
// there is no note, though InUseForce keeps the text.
TEST_F(SettingsLoadTest, ForceOnThatTakesNothingOutLeavesTheOptionAsItWasAndNoNote) {
  const services::SettingsLoadResult r = Load("SIMULATION=motor\nFORCE ON=oven\n");
  EXPECT_EQ(r.simulationMask, std::uint32_t{services::kSimMotor});
  EXPECT_FALSE(r.forcedOn);
  EXPECT_EQ(sd.InUseForce, "oven");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(effects[0].simulationNote.empty());
}

// The CAN rule simulates the motor, which turns PDO SCAN=1 into 0; "CAN" matches in either case.
TEST_F(SettingsLoadTest, MotorSimulatedByTheCanRuleTurnsThePdoScanOff) {
  const services::SettingsLoadResult r = Load("SIMULATION=CAN\nPDO SCAN=1\n");
  EXPECT_EQ(r.simulationMask, std::uint32_t{services::kSimWholeBus});
  EXPECT_FALSE(r.forcedOn);
  EXPECT_EQ(sd.PdoScanSample, 0);
  EXPECT_TRUE(effects.at(0).simulationNote.empty());
}

// With debuggerAttached true, a heartbeat time of 12 becomes 0.
TEST_F(SettingsLoadTest, DebuggerTurnsTheHeartbeatOff) {
  Load("HEARTBEAT TIME=12\n", 0, true);
  EXPECT_EQ(sd.HeartbeatTime, 0);
}

// The callback runs once per load. SHOW VANTOR NULLING=2 yields 0 because these are not the Vantor
// names.
TEST_F(SettingsLoadTest, WindowEffects) {
  Load("ADVANCED LOCATE DIALOG=1\nSHOW REPROCESS DIALOG=1\nSHOW PDO PUSH DIALOG=0\nDIAGNOSTICS=2\n"
       "SHOW VANTOR NULLING=2\nRAWFILE ALLOWED=2\nMOMENT UNITS=1\n");
  ASSERT_EQ(effects.size(), 1u);
  const services::SettingsWindowEffects& fx = effects[0];
  EXPECT_TRUE(fx.showLocateButton);
  EXPECT_TRUE(fx.showReprocessGroup);
  EXPECT_FALSE(fx.showPdoPushButton);
  EXPECT_TRUE(fx.showDiagnosticsPage);
  EXPECT_EQ(fx.showVantorNulling, 0);  // Vantor only
  EXPECT_EQ(fx.rawFileMode, 2);
  EXPECT_EQ(fx.units, 1);
}

// An existing DATA MAP FILE fills slot 2 of DataMapFile and DataMapFlags, sets bGlobalQmap, and
// echoes the lines as level-0 statuses.
TEST_F(SettingsLoadTest, GlobalDataMap) {
  const std::string map = (dir / "global.map").string();
  Write(map, "");
  Load("DATA MAP FILE=" + map + "\nDATA MAP CHECKED=5\n");
  EXPECT_TRUE(sd.bGlobalQmap);
  EXPECT_EQ(sd.DataMapFile[2], map);
  EXPECT_EQ(sd.DataMapFlags[2], 5u);
  EXPECT_TRUE(HasStatus(0, "Loading Global Data Mapping specification from SorbexII.ini file"));
  EXPECT_TRUE(HasStatus(0, "DATA MAP FILE=" + map));
  EXPECT_TRUE(HasStatus(0, "DATA MAP CHECKED=5"));

  // Resetting the reporter lets the second load's statuses be checked on their own.
  report = {};
  // A missing map file and a non-numeric CHECKED are still read keys; the map is dropped, the
  // flags become 0, and a level-1 warning names the path.
  const services::SettingsLoadResult r = Load("DATA MAP FILE=" + map + ".none\nDATA MAP CHECKED=x\n");
  EXPECT_EQ(r.unreadKeys, 0);
  EXPECT_FALSE(sd.bGlobalQmap);
  EXPECT_EQ(sd.DataMapFlags[2], 0u);
  EXPECT_TRUE(HasStatus(1, "Warning! Global Data Map file does not exist: " + map + ".none"));
}

// DEBUG MODE=0 with an empty TRACE leaves the log closed and no file. TRACE=motor opens it with
// only the motor switch, so of the two Add calls only the motor line is written.
TEST_F(SettingsLoadTest, DebugLogOpensOnlyWhenOn) {
  const fs::path debugLog = dir / "SORBEXIIDebugLog.txt";
  Load("DEBUG MODE=0\nTRACE=\n");
  EXPECT_FALSE(logs.trace.DebugLogOn());
  EXPECT_FALSE(fs::exists(debugLog));
  Load("TRACE=motor\n");
  EXPECT_TRUE(logs.trace.DebugLogOn());
  EXPECT_EQ(logs.trace.Switches(), std::uint32_t{services::kTraceMotor});
  EXPECT_TRUE(fs::exists(debugLog));
  logs.trace.Add(services::kTraceMotor, "motor line", true);
  logs.trace.Add(services::kTraceGpib, "gpib line", true);
  EXPECT_EQ(ReadLines(debugLog), std::vector<std::string>{"2026-01-01 12:00:00 0.000 motor line"});
}

// The size the existing log is grown to before loading, and whether it must be moved aside.
struct DebugRotationCase {
  std::uintmax_t size;
  bool rotated;
};

class DebugRotationTest : public SettingsLoadTest, public ::testing::WithParamInterface<DebugRotationCase> {};

// The limit is 25 MB, that is 26,214,400 bytes: a log of exactly that size stays. One byte more
// moves the whole file to .bak, adds a level-1 status and starts an empty log.
TEST_P(DebugRotationTest, MovesALogLargerThan25MegabytesAside) {
  const fs::path debugLog = dir / "SORBEXIIDebugLog.txt";
  Write(debugLog, "");
  fs::resize_file(debugLog, GetParam().size);
  const services::SettingsLoadResult r = Load("DEBUG MODE=1\n");
  EXPECT_EQ(r.debugLogRotated, GetParam().rotated);
  EXPECT_EQ(HasStatus(1, "SORBEX II debug log file exceeds 25MB, records moved to .bak, starting new debug log."),
            GetParam().rotated);
  EXPECT_EQ(fs::file_size(debugLog), GetParam().rotated ? 0u : GetParam().size);
  EXPECT_EQ(fs::exists(debugLog.string() + ".bak"), GetParam().rotated);
  if (GetParam().rotated) {
    EXPECT_EQ(fs::file_size(debugLog.string() + ".bak"), GetParam().size);
  }
}

// The two sizes sit one byte apart across the limit.
INSTANTIATE_TEST_SUITE_P(Sizes, DebugRotationTest,
                         ::testing::Values(DebugRotationCase{26'214'400, false}, DebugRotationCase{26'214'401, true}));

}  // namespace
}  // namespace sorbex::services
