// The Vantor variant's connection: the dilution-refrigerator module on the bus, and the
// refrigerator's state that the initialisation reports from the platform's temperature limits.
#include <string>
#include <vector>

#include "VsmFixture.h"
#include "services/SimulationBits.h"
#include "sim/modules/AcModuleEmulator.h"
#include "sim/modules/DilutionProbeEmulator.h"

namespace sorbex::session::test {
namespace {

const std::string kNotControlling = "The Dilution Refrigerator is not controlling the temperature.";
const std::string kProbeOut = "The Dilution Refrigerator probe is out of the cryostat.";
const std::string kDrFailure = "Unable to communicate with the DR module, CAN status= ";

class VantorFixture : public VsmFixture {
 protected:
  VantorFixture() { names_ = services::OptionNames::For(true); }

  // A Vantor AC module at its own node, with the dilution-refrigerator module on the bus when
  // drPresent.
  void StartVantor(bool drPresent, std::int32_t mask = 0) {
    AddEmulator<sim::modules::AcModuleEmulator>(29, true);
    if (drPresent) AddEmulator<sim::modules::DilutionProbeEmulator>();
    Start(nullptr, kInstrumentSettings, mask);
  }

  bool HasStatusStartingWith(const std::string& head) const {
    for (const std::string& text : StatusTexts()) {
      if (text.rfind(head, 0) == 0) return true;
    }
    return false;
  }
};

using VsmVantor = VantorFixture;

TEST_F(VsmVantor, ConnectsWithoutAMotorAndFindsTheDrModule) {
  StartVantor(true);
  Initialize();

  EXPECT_TRUE(HasStatus("Initializing VANTOR module"));
  EXPECT_FALSE(HasStatus("Initializing Motor module"));
  EXPECT_FALSE(HasStatusStartingWith(kDrFailure));
  EXPECT_TRUE(HasStatus("VANTOR Ready"));
  EXPECT_EQ(operationalState_.load(), 0);
}

TEST_F(VsmVantor, AMissingDrModuleIsReportedWithTheBusStatusAndTheSystemStaysReady) {
  StartVantor(false);
  Initialize();

  bool reported = false;
  for (const std::string& text : StatusTexts()) {
    if (text.rfind(kDrFailure, 0) != 0) continue;
    reported = true;
    const std::string status = text.substr(kDrFailure.size());
    EXPECT_FALSE(status.empty());
    EXPECT_EQ(status.find_first_not_of("-0123456789"), std::string::npos) << text;
    EXPECT_NE(status, "0");
  }
  EXPECT_TRUE(reported);
  // The module is only checked: the connection stands without it.
  EXPECT_EQ(main_->ConnectResult(), 0);
  EXPECT_TRUE(HasStatus("VANTOR Ready"));
}

TEST_F(VsmVantor, ASimulatedSystemDoesNotLookForTheDrModule) {
  StartVantor(false, services::kSimAll);
  Initialize();

  EXPECT_FALSE(HasStatusStartingWith(kDrFailure));
  EXPECT_FALSE(HasStatus(kNotControlling));
  EXPECT_TRUE(HasStatus("VANTOR Running in Simulation mode"));
}

// The host reports the lowest and highest temperature; the platform's reply to the limits query
// carries them as lowest, highest and (third) the insert type, which the host sets to its highest.
struct InsertCase {
  const char* name;
  double lowest;
  double highest;
  const std::string* expected;  // nullptr: neither text
};

class VsmVantorInsert : public VantorFixture, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(VsmVantorInsert, ReportsTheRefrigeratorsState) {
  const InsertCase& c = GetParam();
  hostObject_->Platform().SetTempLimits(c.lowest, c.highest, 0.01, 50);
  StartVantor(true);
  Initialize();

  for (const std::string* text : {&kNotControlling, &kProbeOut}) {
    EXPECT_EQ(HasStatus(*text), text == c.expected) << *text;
  }
  EXPECT_TRUE(HasStatus("VANTOR Ready"));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, VsmVantorInsert,
    ::testing::Values(InsertCase{"Controlling", 0.01, 400, nullptr},
                      InsertCase{"PlatformRange", 1.8, 400, &kNotControlling},
                      InsertCase{"AtTheBound", 0.1, 400, &kNotControlling},
                      InsertCase{"JustBelowTheBound", 0.099, 400, nullptr},
                      InsertCase{"ProbeOut", 0.05, 1, &kProbeOut}),
    [](const ::testing::TestParamInfo<InsertCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace sorbex::session::test
