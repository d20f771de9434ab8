/*
 * Runs the option's drivers against the virtual instrument over the live bus on the manual clock,
 * for tests that measure whole points. Bring powers the instrument, connects a session and
 * initialises the motor and AC module; the tests must call it before MoveTo, Measure or either
 * Measure* combination, which use the session's drivers. Each wait steps the clock, waits for the
 * session's bus callbacks while it is connected, and drains the dispatcher, so posted work runs in
 * the test thread. The temperature and field atomics feed both the instrument and the measurement
 * records, so a test can change them between points.
 */
#include "tests/support/instrument/InstrumentFixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "ac/AcMoment.h"
#include "bus/MotorDictionary.h"
#include "cancomm/BoardControl.h"
#include "dc/DCMoment.h"
#include "platform/Services.h"
#include "runs/AcPointMath.h"
#include "runs/PointProcedure.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::instrument_test {

namespace {

const std::string kCoilFile = kExamples + "/Calibration/SORBEXCOIL-VC1101.CFG";
const std::string kMotorFile = kExamples + "/Calibration/MOTOR-VM2001.CFG";

using runs::ToT;

}  // namespace

InstrumentFixture::InstrumentFixture() = default;

// Drivers first, while the modules still answer; then the modules, before the bus goes.
InstrumentFixture::~InstrumentFixture() {
  // The drivers are shared pointers that the session also hands out, so resetting them here only
  // drops the fixture's references before the session itself is destroyed.
  module_.reset();
  motor_.reset();
  session_.reset();
  instrument_.reset();
}

void InstrumentFixture::Advance(std::int64_t ms) {
  platform_.clock().Advance(ms);
  // Before Bring, or if Connect failed, there is no link to wait on, so only the clock and the
  // dispatcher move.
  if (session_ && session_->Connected()) cancomm::WaitCallbacksIdle(session_->Link().Handle());
  platform_.dispatcher().ProcessPending();
}

sim::instrument::InstrumentDescription InstrumentFixture::Description(const std::string& sampleText) {
  auto loaded = sim::instrument::LoadInstrumentDescription(kExamples + "/instrument.ini");
  // EXPECT rather than ASSERT because this function returns a value; a failed load still returns
  // the description with the sample swapped in, and the test goes on to fail later.
  EXPECT_TRUE(loaded.ok) << loaded.error;
  auto sample = sim::instrument::ParseSampleText(sampleText, "sample.ini");
  EXPECT_NE(sample.model, nullptr) << sample.error;
  loaded.description.sample = sample.model;
  return loaded.description;
}

std::string InstrumentFixture::CoilFileWith(const std::string& key, const std::string& value) const {
  std::ifstream in(kCoilFile);
  std::ostringstream out;
  bool replaced = false;
  for (std::string line; std::getline(in, line);) {
    // A prefix match on "key=" at column 0, so every such line is replaced, and a key that is only
    // the start of a longer key is not matched.
    if (line.rfind(key + "=", 0) == 0) {
      line = key + "=" + value;
      replaced = true;
    }
    out << line << "\n";
  }
  EXPECT_TRUE(replaced) << key;
  // The copy always has the example's file name in the test folder, so a second call overwrites
  // the first; it is written even when the key was not found.
  const std::string path = (dir_ / "SORBEXCOIL-VC1101.CFG").string();
  std::ofstream(path) << out.str();
  return path;
}

session::SessionOptions InstrumentSessionOptions(const sim::instrument::InstrumentDescription& description,
                                                 std::string coilFile) {
  session::SessionOptions options;
  // The same node number goes both into the bus node list and into the motor's own options.
  options.nodes.motor = description.motor.node;
  options.nodes.sorbex = description.acModule.node;
  options.motor.node = description.motor.node;
  options.motor.configFileName = kMotorFile;
  // An empty coil file means the example's, as the header default "" relies on.
  options.acModule.coilFileName = coilFile.empty() ? kCoilFile : std::move(coilFile);
  return options;
}

void InstrumentFixture::Bring(const sim::instrument::InstrumentDescription& description, std::string coilFile) {
  // The instrument reads temperature and field through these lambdas at each use, so a test's
  // later stores reach it without rebuilding anything.
  instrument_ = std::make_unique<sim::instrument::VirtualInstrument>(
      description, *bus_, [this] { return temperatureK_.load(); }, [this] { return fieldOe_.load(); });
  instrument_->PowerOn();
  session_ = std::make_unique<session::InstrumentSession>(platform_.clock(), platform_.dispatcher(), logs_,
                                                          InstrumentSessionOptions(description, std::move(coilFile)));
  ASSERT_EQ(session_->Connect(), 0);
  // A bare one-millisecond step, with no callback wait, before the first full Advance lets the
  // powered modules see the clock move before the drivers talk to them.
  platform_.clock().Advance(1);
  Advance(10);

  motor_ = session_->Motor();
  module_ = session_->AcModule();
  ASSERT_NE(motor_, nullptr);
  ASSERT_NE(module_, nullptr);
  // ASSERT in a void function returns at the first failure, leaving motor_ or module_ possibly
  // null for the test body.
  ASSERT_EQ(motor_->Initialize(description.motor.node), 0);
  ASSERT_EQ(module_->Initialize(), 0);
  ASSERT_EQ(session_->Can().SetOperational(), 0);
  Advance(10);
}

bool InstrumentFixture::DriveInstrument(const std::function<int()>& running, std::int64_t maxMs) {
  // The lambda is the same catch-up Advance does, run before each clock step so the worker threads
  // see answers that have already arrived.
  return platform_.clock().DriveWorkers(running, maxMs, [this] {
    if (session_ && session_->Connected()) cancomm::WaitCallbacksIdle(session_->Link().Handle());
    platform_.dispatcher().ProcessPending();
  });
}

double InstrumentFixture::CentreMm() const {
  const auto& s = instrument_->Description().signal;
  // For example, a coil centre of 40 mm with a 12 mm sample offset puts the sample at the coil
  // centre when the motor reads 28 mm.
  return s.coilCentreMm - s.sampleOffsetMm;
}

double InstrumentFixture::HalfCCMm() const { return instrument_->Description().signal.centerToCenterMm / 2; }

void InstrumentFixture::MoveTo(double motorMm) {
  bus::MoveReport report;
  // The stall threshold and zero are passed as they stand; the report says whether the target was
  // reached, and its outcome is checked separately from the return code.
  EXPECT_EQ(motor_->MoveToPosition(bus::TMotor::kStallThreshold, 0, motorMm, &report), 0);
  EXPECT_EQ(report.outcome, bus::MoveOutcome::kReached) << motorMm;
  // The last hundredth of a millimetre, before a window starts.
  Advance(500);
  // Checked against the emulated motor's own motion, not the driver's reading, to within 0.01 mm.
  EXPECT_NEAR(instrument_->Motor()->Motion().centreMm, motorMm, 0.01);
}

Reading InstrumentFixture::Measure(int mode, int harmonics) {
  Reading reading;
  EXPECT_EQ(module_->SetMeasureMode(mode, harmonics), 0);
  EXPECT_EQ(module_->StartMeasurement(), 0);
  const auto windowMs = static_cast<std::int64_t>(module_->GetAveragingTime() * 1000);
  runs::ResultWait wait;
  // The deadline allows two averaging windows plus a second; for example, 0.1 s averaging gives a
  // 100 ms window and a deadline 1200 ms ahead, polled by 25 ms clock steps through Advance.
  wait.deadlineMs = platform::MsClock() + 2 * windowMs + 1000;
  wait.pollMs = 25;
  wait.pass = [this](std::int64_t ms) { Advance(ms); };
  // A fresh start counts from 0: its first result is the one wanted.
  const runs::ResultWaitOutcome outcome = runs::WaitForResultAfter(*module_, 0, wait);
  EXPECT_EQ(outcome.code, 0) << "no result within " << 2 * windowMs + 1000 << " ms (status " << outcome.status << ")";
  ac::TRawMeasureResults raw;
  // A failed wait is only an EXPECT, so the read still runs and the returned Reading may hold
  // default values.
  EXPECT_EQ(runs::ReadPoint(*module_, reading.point, reading.block, raw), 0);
  EXPECT_EQ(module_->StopMeasurement(false), 0);
  EXPECT_EQ(motor_->ReadSDO(bus::motor::kActualPosition, reading.positionMm), 0);
  // The point takes the motor-scale position, so the combination sees where the sample was rather
  // than any position the module reports.
  reading.point.position = reading.positionMm;
  return reading;
}

dc::TVsmMeasurement InstrumentFixture::MeasureAcThreePoint(const AcSetup& setup, int harmonics) {
  EXPECT_EQ(module_->SetAveragingTime(0, setup.seconds, 0, setup.frequencyHz), 0);
  EXPECT_EQ(module_->SetDriveField(setup.driveOe), 0);
  EXPECT_EQ(module_->SetDriveFrequency(setup.frequencyHz), 0);
  EXPECT_EQ(module_->WriteGain(setup.gain), 0);
  // B and b are both taken at the bottom, centre minus half the centre-to-centre distance, and T
  // at the top, centre plus half; r is taken at the bottom too, straight after b, in mode 1 with
  // no move.
  const double bottom = CentreMm() - HalfCCMm();
  MoveTo(bottom);
  const Reading B = Measure(0, harmonics);
  MoveTo(CentreMm() + HalfCCMm());
  const Reading T = Measure(0, harmonics);
  MoveTo(bottom);
  const Reading b = Measure(0, harmonics);
  const Reading r = Measure(1, harmonics);

  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 1;
  m.fMeasureSetup.fACharmonics = harmonics;
  auto& d = m.fMeasureData;
  runs::AcCalibrationMemory memory;
  // The drift memory is local, so each three-point point is combined on its own, without state
  // from earlier points.
  runs::CombineThreePoints(B.Point(), T.Point(), b.Point(), &r.Point(), module_->Coil().SensitivityK, harmonics, d,
                           memory);
  double value = 0;
  EXPECT_EQ(module_->GetDriveField(value), 0);
  d.fACActualAmplitude = value;
  EXPECT_EQ(module_->GetDriveFrequency(value), 0);
  d.fACActualFrequency = value;
  d.fTemperature = temperatureK_.load();
  d.fField = fieldOe_.load();
  // Index 2 takes the temperature and index 3 the field in both Kelvra field arrays, the same for
  // AC and DC points.
  d.fKelvraFields1[2] = d.fKelvraFields2[2] = d.fTemperature;
  d.fKelvraFields1[3] = d.fKelvraFields2[3] = d.fField;
  const auto outcome = ac::ComputeACMoment(m, dc::MomentInputs{module_->Coil(), motor_->Calibration, module_->Calibration()});
  EXPECT_EQ(outcome.result, dc::kMomentComputed) << outcome.reason;
  return m;
}

dc::TVsmMeasurement InstrumentFixture::MeasureDc(double amplitudeMm, double frequencyHz, double seconds) {
  EXPECT_EQ(motor_->SetOscillation(amplitudeMm, frequencyHz), 0);
  // The lock-in is set up only after the motor reports its amplitude, so the averaging window
  // never covers the start of the oscillation.
  EXPECT_EQ(motor_->WaitForAmplitude(frequencyHz), 0);
  EXPECT_EQ(module_->SetAveragingTime(0, seconds, 0, frequencyHz), 0);
  EXPECT_EQ(module_->SetDriveField(0), 0);
  EXPECT_EQ(module_->SetDriveFrequency(frequencyHz), 0);
  // Gain -2 leaves the gain to the module, as AcSetup's default does.
  EXPECT_EQ(module_->WriteGain(-2), 0);
  bus::TMotorResults motion;
  EXPECT_EQ(motor_->ReadMotorResults(bus::motor::kResults, motion), 0);  // opens the motion window
  const Reading reading = Measure(2);
  // The second read, after the lock-in result, gives the in-phase and quadrature amplitudes over
  // the same window that the first read opened.
  EXPECT_EQ(motor_->ReadMotorResults(bus::motor::kResults, motion), 0);

  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 2;
  m.fMeasureSetup.fFrequency = frequencyHz;
  m.fMeasureSetup.fAmplitude = amplitudeMm;
  auto& d = m.fMeasureData;
  d.fValid = true;
  d.fFrequency = frequencyHz;
  d.fSignal = ToT(reading.Ch1());
  d.fSignalStd = ToT(reading.Ch1StdDev());
  d.fSignal_ch2 = ToT(reading.Ch2());
  d.fAmplitude = {motion.Ampl_i, motion.Ampl_q};
  d.fPosition = reading.positionMm;
  d.fTemperature = temperatureK_.load();
  d.fField = fieldOe_.load();
  d.fKelvraFields1[2] = d.fKelvraFields2[2] = d.fTemperature;
  d.fKelvraFields1[3] = d.fKelvraFields2[3] = d.fField;
  const auto outcome =
      dc::ComputeDCMoment(m, dc::MomentInputs{module_->Coil(), motor_->Calibration, module_->Calibration()});
  EXPECT_EQ(outcome.result, dc::kMomentComputed) << outcome.reason;
  // Beyond computing, a DC point here must also raise no notes.
  EXPECT_EQ(outcome.notes, 0u);
  return m;
}

}  // namespace sorbex::instrument_test
