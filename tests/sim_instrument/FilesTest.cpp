// The sample files, the description file and the simulated coil file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "config/CoilCalibration.h"
#include "config/ConfigFile.h"
#include "sim/instrument/InstrumentDescription.h"
#include "sim/instrument/SampleFile.h"
#include "sim/instrument/VsmCalibration.h"

namespace sorbex::sim::instrument {
namespace {

// The example tree, ending in a slash so that relative names such as "samples/x.ini" and
// "instrument.ini" append straight onto it.
const std::string kInstrument = std::string(SORBEX_EXAMPLES_DIR) + "/instrument/";

// Each case loads one example sample file and checks its response at the given conditions. Those
// conditions are temperature K, field Oe, drive Oe and frequency Hz, in that order. For example,
// gd-oxide at 10 K and 1000 Oe must give chi' 4.345e-5 and a DC moment of 1000 × chi' = 4.345e-2
// emu.
TEST(SampleFileTest, ExamplesLoadAndHoldTheirStatedTruth) {
  struct Case {
    const char* file;
    SampleConditions at;
    double chiReal, chiImag, dcMoment;
  } cases[] = {
      {"fixed-moment.ini", {300, 1000, 5, 1000}, 0, 0, 1e-3},
      {"gd-oxide.ini", {10, 1000, 5, 1000}, 4.345e-5, 0, 4.345e-2},
      {"gd-oxide.ini", {300, 0, 5, 1000}, 1.448e-6, 0, 0},
      {"superconductor-cylinder.ini", {10, 0, 5, 1000}, -5.23e-4, 3.58e-4, 0},
      {"superconductor-cylinder.ini", {30, 0, 1, 1000}, -1.158e-3, 2.079e-4, 0},
      {"superconductor-cylinder.ini", {95, 0, 1, 1000}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const SampleFileResult loaded = LoadSampleFile(kInstrument + "samples/" + c.file);
    ASSERT_TRUE(loaded.model) << c.file << ": " << loaded.error;
    // A successful load must leave the error text empty, not only set the model.
    EXPECT_EQ(loaded.error, "");
    const SampleResponse r = loaded.model->Respond(c.at);
    // The tolerance is relative (1e-3) plus a 1e-9 floor, so cases whose truth is 0 can still
    // pass. For example, the superconductor at 95 K needs |chi'| and |chi''| no larger than 1e-9.
    EXPECT_NEAR(r.chiReal, c.chiReal, 1e-3 * std::fabs(c.chiReal) + 1e-9) << c.file << " " << c.at.temperatureK;
    EXPECT_NEAR(r.chiImag, c.chiImag, 1e-3 * std::fabs(c.chiImag) + 1e-9) << c.file << " " << c.at.temperatureK;
    // No absolute floor here: where the stated DC moment is 0, the tolerance is 0 and the response
    // must be exactly zero.
    EXPECT_NEAR(r.dcMomentEmu, c.dcMoment, 1e-3 * std::fabs(c.dcMoment)) << c.file;
  }
}

// Each case parses text under the name s.ini and looks for the expected fragment anywhere in the
// error, so extra text around it is allowed. The first case shows the value is reported
// upper-cased ("Magnet" becomes "MAGNET"). The "Invalid line" message comes without a colon after
// the file name.
TEST(SampleFileTest, ErrorsNameTheFileAndTheKey) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"MODEL=Magnet\n", "s.ini: MODEL must be FIXED, PARAMAGNET, SUPERCONDUCTOR, FERROMAGNET or COMPOSITE, not \"MAGNET\""},
      {"MOMENT=1\n", "s.ini: missing key MODEL"},
      {"MODEL=FIXED\n", "s.ini: missing key MOMENT"},
      {"MODEL=FIXED\nMOMENT=1e-3 emu\n", "s.ini: MOMENT is not a number: \"1e-3 emu\""},
      {"MODEL=FIXED\nMOMENT=1\nMOMNET=2\n", "s.ini: unknown key: MOMNET=2"},
      {"MODEL=FIXED\nMOMENT 1\n", "s.ini Invalid line: MOMENT 1"},
      {"MODEL=SUPERCONDUCTOR\nGEOMETRY=SPHERE\nVOLUME=1\nTC=90\nHSTAR0=5\n",
       "s.ini: GEOMETRY must be SLAB or CYLINDER, not \"SPHERE\""},
      {"MODEL=SUPERCONDUCTOR\nGEOMETRY=SLAB\nVOLUME=1\nTC=90\nHSTAR0=5\nDEMAGNETIZATION=1\n",
       "s.ini: DEMAGNETIZATION must be at least 0 and below 1, not 1"},
      {"MODEL=PARAMAGNET\nMASS=-1\nMOLAR MASS=100\nCURIE CONSTANT=1\n", "s.ini: MASS must be above 0, not -1"},
  };
  for (const Case& c : cases) {
    const SampleFileResult r = ParseSampleText(c.text, "s.ini");
    EXPECT_FALSE(r.model) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave: " << r.error;
  }
  // A file that does not exist gives no model and an error naming the file.
  const SampleFileResult missing = LoadSampleFile(kInstrument + "samples/none.ini");
  EXPECT_FALSE(missing.model);
  EXPECT_NE(missing.error.find("none.ini: cannot read the file"), std::string::npos) << missing.error;
}

// mkdtemp fills in the X's of the pattern array in place, so the same array later names the
// directory. The test can only finish if LoadSampleFile refuses non-regular files before reading
// them. Opening a FIFO blocks until a writer appears, and /dev/zero never reaches end of file.
TEST(SampleFileTest, AFifoOrADeviceIsRefusedWithoutWaitingOnIt) {
  char pattern[] = "/tmp/sorbex-samples-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string fifo = std::string(pattern) + "/sample.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // reading would wait for a writer for ever
  const SampleFileResult fromFifo = LoadSampleFile(fifo);
  const SampleFileResult fromDevice = LoadSampleFile("/dev/zero");  // would never end
  // The directory is removed before any check, so it goes away whatever the checks find.
  std::filesystem::remove_all(pattern);
  EXPECT_FALSE(fromFifo.model);
  EXPECT_NE(fromFifo.error.find(fifo + " is not a regular file"), std::string::npos) << fromFifo.error;
  EXPECT_FALSE(fromDevice.model);
  EXPECT_NE(fromDevice.error.find("/dev/zero is not a regular file"), std::string::npos) << fromDevice.error;
}

// The example instrument.ini must load with these node numbers, serials and signal geometry. The
// exact equality on 40.1 holds only if the parsed text yields the same double as the literal. The
// sample it names must describe itself as a paramagnet.
TEST(InstrumentDescriptionTest, ExampleLoadsWithItsSample) {
  const InstrumentDescriptionResult r = LoadInstrumentDescription(kInstrument + "instrument.ini");
  ASSERT_TRUE(r.ok) << r.error;
  const InstrumentDescription& d = r.description;
  EXPECT_EQ(d.acModule.node, 22);
  EXPECT_EQ(d.motor.node, 10);
  EXPECT_EQ(d.motor.serial, "VM2001");
  EXPECT_TRUE(d.temperatureControl.present);
  EXPECT_EQ(d.temperatureControl.node, 3);
  EXPECT_EQ(d.coilSerial, "VC1101");
  EXPECT_TRUE(d.acModule.faults.empty());
  ASSERT_TRUE(d.sample);
  EXPECT_NE(d.sample->Describe().find("paramagnet"), std::string::npos);
  EXPECT_EQ(d.signal.sampleOffsetMm, 25);
  EXPECT_EQ(d.signal.coilCentreMm, 40.1);
  EXPECT_EQ(d.signal.wiringSign, -1);
  EXPECT_EQ(d.topStopMm, 68);
}

TEST(InstrumentDescriptionTest, FaultsAndErrors) {
  const std::string sample = "[SAMPLE]\nFILE=samples/fixed-moment.ini\nOFFSET=20\n";
  // 18446744073 is above 2^32, so this checks the seed is kept in more than 32 bits.
  const InstrumentDescriptionResult seeded =
      ParseInstrumentDescription(sample + "[SIGNAL]\nSEED=18446744073\n", "i.ini", kInstrument);
  ASSERT_TRUE(seeded.ok) << seeded.error;
  EXPECT_EQ(seeded.description.signal.seed, 18446744073U);
  // FAULTS is a comma-separated list: items are trimmed and upper-cased, so "stall, Following
  // Error" becomes {"STALL", "FOLLOWING ERROR"}. PRESENT=0 turns the AC module off. Temperature
  // control with no section of its own reads as absent.
  const InstrumentDescriptionResult faults = ParseInstrumentDescription(
      sample + "[MOTOR]\nFAULTS=stall, Following Error\n[AC MODULE]\nPRESENT=0\n", "i.ini", kInstrument);
  ASSERT_TRUE(faults.ok) << faults.error;
  EXPECT_EQ(faults.description.motor.faults, (std::vector<std::string>{"STALL", "FOLLOWING ERROR"}));
  EXPECT_FALSE(faults.description.acModule.present);
  EXPECT_FALSE(faults.description.temperatureControl.present);

  // Bus nodes must lie from 1 to 127. TEMPERATURE CONTROL takes no FAULTS key. The last case fails
  // inside the sample file, whose relative path is resolved against kInstrument, so that error
  // names none.ini rather than i.ini.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {sample + "[MOTOR]\nFAULTS=STALL,SMOKE\n", "i.ini: MOTOR:FAULTS: unknown fault \"SMOKE\" (known: BOOT LOADER,"},
      {sample + "[SIGNAL]\nWIRING SIGN=2\n", "i.ini: SIGNAL:WIRING SIGN must be 1 or -1, not 2"},
      {sample + "[AC MODULE]\nNODE=200\n", "i.ini: AC MODULE:NODE must be a bus node from 1 to 127, not 200"},
      {sample + "[TEMPERATURE CONTROL]\nPRESENT=1\nNODE=0\n",
       "i.ini: TEMPERATURE CONTROL:NODE must be a bus node from 1 to 127, not 0"},
      {sample + "[TEMPERATURE CONTROL]\nFAULTS=SMOKE\n", "i.ini: unknown key: TEMPERATURE CONTROL:FAULTS=SMOKE"},
      {sample + "[SIGNAL]\nNOISE=-1\n", "i.ini: SIGNAL:NOISE must be 0 or above, not -1"},
      {sample + "[SIGNAL]\nSEEDS=3\n", "i.ini: unknown key: SIGNAL:SEEDS=3"},
      {sample + "[SIGNAL]\nSEED=1.5\n", "i.ini: SIGNAL:SEED must be a whole number from 0, not \"1.5\""},
      {"[SAMPLE]\nOFFSET=20\n", "i.ini: missing key SAMPLE:FILE"},
      {"[SAMPLE]\nFILE=samples/none.ini\nOFFSET=20\n", "none.ini: cannot read the file"},
  };
  for (const Case& c : cases) {
    const InstrumentDescriptionResult r = ParseInstrumentDescription(c.text, "i.ini", kInstrument);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << c.text << " gave: " << r.error;
  }
}

// Counts every error box, every warning box and every status of level 1 or higher; level-0 status
// is ignored. The coil-file test expects a count of zero, so any warning fails it.
class QuietReporter final : public config::ConfigReporter {
 public:
  int messages = 0;
  void Status(int level, const std::string&) override { messages += level >= 1 ? 1 : 0; }
  void ErrorBox(const std::string&) override { ++messages; }
  void WarningBox(const std::string&) override { ++messages; }
};

// The simulated coil file is named from the description's coil serial and parsed with the ordinary
// configuration reader. Its constants are then compared with the signal settings and the coupling
// model. Most comparisons are exact double equality, so the file must hold the very values the
// settings carry.
TEST(SimulatedCoilFileTest, ConstantsMatchThePhysics) {
  const InstrumentDescriptionResult r = LoadInstrumentDescription(kInstrument + "instrument.ini");
  ASSERT_TRUE(r.ok) << r.error;
  const SignalSettings& s = r.description.signal;
  config::ConfigList list;
  QuietReporter report;
  const std::string file = kInstrument + "Calibration/SORBEXCOIL-" + r.description.coilSerial + ".CFG";
  ASSERT_EQ(config::ParseConfigFile(file, list, report), config::kParseOk);
  config::TCoilCalibration coil;
  config::CoilLoadInput in;
  in.fileName = file;
  config::ReadCoilCalibration(list, in, coil, report);
  EXPECT_EQ(report.messages, 0);
  const Coupling& k = Coupling::Standard();
  // The DC factor is compared as a ratio to SystemCalibration, within 1e-7 relative.
  EXPECT_NEAR(coil.DCMomentCalFactor.real() / SystemCalibration(k), 1, 1e-7);
  EXPECT_EQ(coil.ACMomentCalFactor.real(), s.calibrationEmuPerOe);
  EXPECT_EQ(coil.CalCoilPolarity, s.calCoilSign);
  EXPECT_EQ(coil.SensitivityK, s.kTermSensitivity);
  EXPECT_EQ(coil.AcDelay, s.pickupDelayS);
  EXPECT_EQ(coil.CoilCenter, s.coilCentreMm);
  EXPECT_EQ(coil.CoilCC, s.centerToCenterMm);
  // LinearInterpret returns 0 on success and writes the interpolated value into v. The table must
  // match AmplitudeCorrection at each amplitude, within 1e-6.
  for (double a : {0.5, 1.0, 2.0, 3.0, 5.0}) {
    double v = 0;
    ASSERT_EQ(coil.AmplitudeCorrection.LinearInterpret(a, v), 0) << a;
    EXPECT_NEAR(v, AmplitudeCorrection(k, a), 1e-6) << a;
  }
}

}  // namespace
}  // namespace sorbex::sim::instrument
