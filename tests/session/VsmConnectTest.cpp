// The main window's model connecting the virtual instrument: the status lines, a module missing,
// and what the settings file's simulation lines change.
#include <algorithm>
#include <fstream>
#include <vector>

#include "VsmFixture.h"
#include "services/SimulationBits.h"

namespace sorbex::session::test {
namespace {

using VsmConnect = VsmFixture;

// Where each expected line sits among texts, in order; a line not found after the previous one fails.
::testing::AssertionResult InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& expected) {
  // Matching is by prefix, so "HW Version  : " matches the whole line that goes on with the
  // version and serial number. The search resumes after the previous match, so a line expected
  // twice needs two separate texts: expected {"A", "A"} against texts {"A x"} fails on the second
  // "A".
  auto from = texts.begin();
  for (const std::string& line : expected) {
    // rfind starting at position 0 can only match at the start, so this is a starts-with test.
    from = std::find_if(from, texts.end(), [&](const std::string& t) { return t.rfind(line, 0) == 0; });
    if (from == texts.end()) return ::testing::AssertionFailure() << "missing, or out of order: " << line;
    // Step past the match so one text cannot satisfy two expected lines.
    ++from;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(VsmConnect, ConnectsWithTheStatusLinesInOrderAndIsReady) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  EXPECT_EQ(operationalState_.load(), 1);  // from creation until the initialisation ends
  EXPECT_EQ(main_->Caption(), "SORBEX II");
  Initialize();

  // The Motor block comes before the AC module block, and each block's "HW Version  : " and "SW
  // Version  : " prefixes match that module's own lines, in order.
  EXPECT_TRUE(InOrder(StatusTexts(), {"Connecting to the CAN network", "Initializing Motor module",
                                      "Module name : Motor", "HW Version  : ", "SW Version  : ",
                                      "Initializing SORBEX II module", "Module name : SORBEX II",
                                      "HW Version  : ", "SW Version  : ", "SORBEX II Ready"}));
  EXPECT_FALSE(HasStatus("SORBEX II Running in Simulation mode"));
  EXPECT_EQ(main_->Caption(), "SORBEX II [No Datafile]");
  EXPECT_EQ(operationalState_.load(), 0);
  EXPECT_EQ(main_->ConnectResult(), 0);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
  ASSERT_NE(session_->Motor(), nullptr);
  EXPECT_FALSE(session_->Motor()->Simulated());
  EXPECT_EQ(Nmt(*instrument_->Motor()), sim::modules::NmtState::kOperational);
  EXPECT_EQ(Nmt(*instrument_->AcModule()), sim::modules::NmtState::kOperational);
  // The serial numbers are the modules' calibration records'.
  EXPECT_TRUE(HasStatus("HW Version  : " + session_->Motor()->HardwareVersion + "  Serial No. " +
                        session_->Motor()->Calibration.SerialNumber));
  // The AC module's serial number is compared with a fixed literal instead of being read from its
  // driver.
  EXPECT_TRUE(HasStatus("HW Version  : " + session_->AcModule()->HardwareVersion + "  Serial No. AC0042"));
}

TEST_F(VsmConnect, ChecksTheMotorLimitsAfterConnectingAndMakesTheTopStopTheTopOfTheScale) {
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings);
  Initialize();
  EXPECT_TRUE(InOrder(StatusTexts(), {"Initializing SORBEX II module", "Checking motor limits and homing motor, please wait...",
                                      "SORBEX II Ready"}));
  EXPECT_FALSE(HasStatus("Motor travel is limited. Measurement accuracy may be reduced."));
  const config::TMotorCalibration& cal = session_->Motor()->Calibration;
  auto& motor = *instrument_->Motor();
  // The scale's top is the top stop (less the homing vibration); its bottom the chamber floor.
  EXPECT_NEAR(motor.Geometry().topStopMm + motor.ScaleOffsetMm(), cal.MaxPosition, 0.15);
  EXPECT_NEAR(cal.MinPosition, motor.ScaleOffsetMm(), 0.02);
  // Once the limits check has finished, the hardware must not be left held.
  EXPECT_FALSE(session_->Hardware().Held());
}

TEST_F(VsmConnect, AShortTravelIsReportedAndTheOptionIsStillReady) {
  // MinTravel is 30 mm, the coilset's centre-to-centre distance 19.91 mm.
  const std::pair<double, const char*> cases[] = {
      {25, "Motor travel is limited. Measurement accuracy may be reduced."},
      {15, "Motor travel is restricted. Motor may be blocked or disconnected."}};
  // Following the figures above, 25 mm lies between 19.91 and 30 and gives the milder text, while
  // 15 mm lies below both and gives the stronger one. In both cases the connection still succeeds
  // and the state returns to 0.
  for (const auto& [top, text] : cases) {
    SCOPED_TRACE(top);
    auto description = ExampleDescription();
    description.topStopMm = top;
    Start(&description, kInstrumentSettings);
    Initialize();
    EXPECT_TRUE(HasStatus(text)) << ::testing::PrintToString(StatusTexts());
    EXPECT_EQ(main_->ConnectResult(), 0);
    EXPECT_EQ(operationalState_.load(), 0);
    // The model is reset before the session and the session before the instrument, the same order
    // as the fixture's destructor. ClearLogs stops the next case's HasStatus from finding this
    // case's text.
    main_.reset();
    session_.reset();
    instrument_.reset();
    ClearLogs();
  }
}

// Each case says which emulated module is present and gives the status text that the missing one
// should produce.
struct MissingCase {
  const char* name;
  bool motorPresent;
  bool acPresent;
  const char* failure;
};

class VsmMissingModule : public VsmFixture, public ::testing::WithParamInterface<MissingCase> {};

// The option goes on in simulation, and the module that did come up is not left running.
TEST_P(VsmMissingModule, EndsNotReadyInSimulationWithTheLiveModuleShutDown) {
  const MissingCase& c = GetParam();
  auto description = ExampleDescription();
  description.motor.present = c.motorPresent;
  description.acModule.present = c.acPresent;
  Start(&description, kInstrumentSettings);
  Initialize();

  // The failure text has to come after the bus connection and before "Not Ready".
  EXPECT_TRUE(InOrder(StatusTexts(), {"Connecting to the CAN network", c.failure, "SORBEX II Not Ready"}));
  EXPECT_FALSE(HasStatus("SORBEX II Ready"));
  // State 2 here is the failed outcome, as opposed to 0 after a successful initialisation and 1
  // while it runs.
  EXPECT_EQ(operationalState_.load(), 2);
  // After the failure the simulation mask covers everything, and the drivers checked below are
  // simulated.
  EXPECT_EQ(mask_.load(), services::kSimAll);
  EXPECT_NE(main_->ConnectResult(), 0);
  const auto prompts = platform_.prompts().Records();
  ASSERT_FALSE(prompts.empty());
  // The last prompt only has to start with this text; whatever follows it is not checked.
  EXPECT_EQ(prompts.back().text.rfind("Unable to initialize the SORBEX II.\n\r", 0), 0u);
  // The rest of the run is simulated, with drivers to simulate it.
  ASSERT_NE(session_->Motor(), nullptr);
  ASSERT_NE(session_->AcModule(), nullptr);
  EXPECT_TRUE(session_->Motor()->Simulated());
  EXPECT_TRUE(session_->AcModule()->Simulated());
  // Only the module that was present came up on the bus, so only it is checked for having been
  // taken out of the operational state.
  if (c.motorPresent) {
    EXPECT_NE(Nmt(*instrument_->Motor()), sim::modules::NmtState::kOperational);
  }
  if (c.acPresent) {
    EXPECT_NE(Nmt(*instrument_->AcModule()), sim::modules::NmtState::kOperational);
  }
  // The poll keeps running in simulation.
  Tick(2);
  EXPECT_EQ(main_->Tag(), PollTag::Running);
  EXPECT_FALSE(main_->SystemStatusText().empty());
}

// The name generator turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Modules, VsmMissingModule,
                         ::testing::Values(MissingCase{"MotorMissing", false, true, "Unable to initialize Motor module"},
                                           MissingCase{"AcModuleMissing", true, false,
                                                       "Unable to initialize SORBEX II module"}),
                         [](const auto& p) { return std::string(p.param.name); });

// settings is appended to kInstrumentSettings. An empty note means no simulation note is expected,
// and the caption is the window title expected after connecting.
struct SimulationCase {
  const char* name;
  const char* settings;
  bool motorSimulated;
  bool acSimulated;
  const char* note;
  const char* caption;
};

class VsmSimulationSettings : public VsmFixture, public ::testing::WithParamInterface<SimulationCase> {};

TEST_P(VsmSimulationSettings, TheSettingsDecideWhatRunsLive) {
  const SimulationCase& c = GetParam();
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings + c.settings);
  Initialize();

  ASSERT_NE(session_->Motor(), nullptr);
  ASSERT_NE(session_->AcModule(), nullptr);
  EXPECT_EQ(session_->Motor()->Simulated(), c.motorSimulated);
  EXPECT_EQ(session_->AcModule()->Simulated(), c.acSimulated);
  // A non-empty note has to come before "Ready". With an empty note, the simulation line must not
  // appear at all.
  if (c.note[0] != '\0') {
    EXPECT_TRUE(InOrder(StatusTexts(), {c.note, "SORBEX II Ready"}));
  } else {
    EXPECT_FALSE(HasStatus("SORBEX II Running in Simulation mode"));
  }
  EXPECT_EQ(main_->Caption(), c.caption);
  EXPECT_EQ(operationalState_.load(), 0);
  // The emulated AC module's network state is checked only when it is meant to run live.
  if (!c.acSimulated) {
    EXPECT_EQ(Nmt(*instrument_->AcModule()), sim::modules::NmtState::kOperational);
  }
}

// FORCE ON keeps the named parts live despite SIMULATION. In ForcedOnAcModule, CAN and MOTOR are
// simulated but SORBEX is forced on, so the motor is simulated and the AC module stays live
// (semi-simulation). In ForcedOnEverything every listed part is forced on, so nothing is
// simulated, no note appears and the caption is the plain one.
INSTANTIATE_TEST_SUITE_P(
    Lines, VsmSimulationSettings,
    ::testing::Values(
        SimulationCase{"MotorSimulated", "SIMULATION=MOTOR\n", true, false, "SORBEX II Running in Simulation mode",
                       "SORBEX II Simulation [No Datafile]"},
        SimulationCase{"WholeBusSimulated", "SIMULATION=CAN\n", true, true, "SORBEX II Running in Simulation mode",
                       "SORBEX II Simulation [No Datafile]"},
        SimulationCase{"ForcedOnAcModule", "SIMULATION=CAN,MOTOR\nFORCE ON=SORBEX\n", true, false,
                       "SORBEX II Running in Semi-simulation mode, Live = SORBEX",
                       "SORBEX II SemiSim, Live = SORBEX  [No Datafile]"},
        SimulationCase{"ForcedOnEverything", "SIMULATION=CAN,MOTOR,SORBEX\nFORCE ON=CAN,MOTOR,SORBEX\n", false,
                       false, "", "SORBEX II [No Datafile]"}),
    [](const auto& p) { return std::string(p.param.name); });

// The settings' global data map is loaded before the option reports ready; its bad lines are named.
TEST_F(VsmConnect, LoadsTheGlobalDataMap) {
  const std::string map = (dir_ / "global.qmap").string();
  // One line with CR LF endings that parses and one that does not; the valid line's last comma
  // field, "Coil T", becomes the first channel's description.
  std::ofstream(map) << "CHANNEL1=22,$6001,1,FLT,Coil T\r\nCHANNEL2=nonsense\r\n";
  const auto description = ExampleDescription();
  Start(&description, kInstrumentSettings + "DATA MAP FILE=" + map + "\n");
  Initialize();

  const auto global = session_->Maps().Snapshot(datafile::kGlobalMap);
  EXPECT_TRUE(global->mapping);
  EXPECT_EQ(global->channels[0].Description, "Coil T");
  // The invalid entry is reported by its full line, and that report comes before the option shows
  // "Ready".
  EXPECT_TRUE(InOrder(StatusTexts(), {"QMAP entry invalid: CHANNEL2=nonsense", "SORBEX II Ready"}));
}

}  // namespace
}  // namespace sorbex::session::test
