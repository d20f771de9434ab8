// A deactivation that the host sends while the option is still connecting the instrument: it is
// taken through the message pump of a module's initialisation, and the connection is undone once
// that initialisation has unwound.
#include <fstream>

#include "OptionFixture.h"
#include "cancomm/VirtualBus.h"
#include "sim/instrument/VirtualInstrument.h"

namespace sorbex::host {
namespace {

// The macro is joined to a literal at compile time, so it must expand to a string literal.
const std::string kInstrumentExamples = SORBEX_EXAMPLES_DIR "/instrument";

class MainUninstallTest : public OptionFixture {
 protected:
  void SetUp() override {
    OptionFixture::SetUp();
    UseFamily("brenvo");
    const std::filesystem::path folder = base / "SORBEXII";
    for (const char* file : {"MOTOR-VM2001.CFG", "SORBEXCOIL-VC1101.CFG"}) {
      std::filesystem::copy_file(kInstrumentExamples + "/Calibration/" + file, folder / "Calibration" / file,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // The serials name the two calibration files just copied.
    std::ofstream(folder / "System" / "sorbexII.ini") << "COIL SERIAL=VC1101\nMOTOR SERIAL=VM2001\n";
    auto loaded = sim::instrument::LoadInstrumentDescription(kInstrumentExamples + "/instrument.ini");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The instrument sits on the process-wide bus, which the option's non-simulated session
    // reaches.
    instrument = std::make_unique<sim::instrument::VirtualInstrument>(
        loaded.description, *cancomm::VirtualBus::ProcessBus(), [] { return 10.0; }, [] { return 0.0; });
    instrument->PowerOn();
  }
  void TearDown() override {
    // The option goes before the instrument it may still be talking to.
    option.reset();
    instrument.reset();
    OptionFixture::TearDown();
  }
  // One call is one poll period of the test clock followed by whatever became due.
  void Tick() {
    platform.clock().Advance(session::VsmMain::kPollMs);
    platform.dispatcher().ProcessPending();
  }

  std::unique_ptr<sim::instrument::VirtualInstrument> instrument;
};

TEST_F(MainUninstallTest, AnUninstallDuringTheConnectionWaitsForItToUnwind) {
  EXPECT_EQ(Install(0), 0);
  OptionContext& c = *option->Context();
  std::int32_t uninstalled = -1;
  bool connectedDuringUninstall = false;
  c.logs->statusLine.SetLabelChanged([&](const services::StatusLabel& label) {
    if (label.text != "Initializing Motor module") return;
    // Posting instead of calling Uninstall here makes it run from the dispatcher while the
    // initialisation is still on the stack; the flag records the connection at that moment.
    platform.dispatcher().PostTask([&] {
      uninstalled = Uninstall();
      connectedDuringUninstall = c.session->Connected();
    });
  });
  // This single tick runs the first poll, the initialisation and, inside it, the posted uninstall.
  Tick();
  EXPECT_EQ(uninstalled, 1);
  EXPECT_TRUE(connectedDuringUninstall);  // the initialisation below still held its drivers
  EXPECT_EQ(c.main->Tag(), session::PollTag::Stopped);
  EXPECT_FALSE(c.session->Connected());
  // The unwound initialisation never reaches the operational state 0 nor posts Ready.
  EXPECT_NE(c.operationalState.load(), 0);
  EXPECT_FALSE(HasStatus("SORBEX II Ready"));
  // Later ticks do not restart the stopped poll.
  Tick();
  EXPECT_EQ(c.main->Tag(), session::PollTag::Stopped);
}

}  // namespace
}  // namespace sorbex::host
