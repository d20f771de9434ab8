/*
 * Runs a scripted end-to-end check of the option's motor and AC-module drivers against a virtual
 * instrument on an in-process virtual bus. RunInstrumentCheck loads the instrument setup, fixes
 * the clock speed and marks the activation installed. It then hands control to a Check, whose Run
 * goes in a fixed order: connect and boot, claim the hardware, initialise the modules, touch down
 * and centre the sample, measure the DC moment while oscillating, then measure AC at the bottom
 * and top pick-up positions. Any failing step throws, and RunInstrumentCheck turns that into a
 * message on err and exit code 1.
 */
#include "InstrumentCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <ostream>
#include <stdexcept>

#include "InstrumentSetup.h"
#include "RealTimeBus.h"
#include "ac/AcMoment.h"
#include "ac/SorbexModule.h"
#include "bus/MotorDictionary.h"
#include "bus/TMotor.h"
#include "cancomm/BoardControl.h"
#include "cancomm/CanMaster.h"
#include "cancomm/Transport.h"
#include "cancomm/VirtualBus.h"
#include "dc/DCMoment.h"
#include "services/OptionLogs.h"
#include "platform/ClockSpeed.h"
#include "platform/Format.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "runs/PointProcedure.h"
#include "session/InstrumentSession.h"
#include "sim/instrument/VirtualInstrument.h"

namespace sorbex::app {
namespace {

namespace fs = std::filesystem;
using platform::Format;
using platform::FormatG;
using sim::instrument::InstrumentDescription;

// A step that failed, in the operator's words.
struct CheckFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns a driver status into a thrown CheckFailure; 0 passes, any other value ends the run, e.g.
// Require(5, "Cannot set X") throws "Cannot set X (status 5)".
void Require(int status, const std::string& what) {
  if (status != 0) throw CheckFailure(what + " (status " + std::to_string(status) + ")");
}

// The sample must sit this close to the coil centre for the DC reading to mean anything (mm).
constexpr double kCentreBandMm = 0.2;
// The instrument's power-up before the option connects (ms of clock).
constexpr std::int64_t kBootMs = 500;

// The option's bus side and the instrument it talks to, torn down drivers first.
class Check {
 public:
  // The scratch folder name carries the process id, so checks in separate processes keep separate
  // status logs; the folder is only created in Connect.
  Check(const InstrumentCheckOptions& o, InstrumentDescription description, std::ostream& out, std::ostream& err)
      : o_(o),
        description_(std::move(description)),
        out_(out),
        err_(err),
        scratch_(fs::temp_directory_path() / ("sorbex-check-" + std::to_string(::getpid()))) {}

  // Releases the drivers, then the session, then the instrument, and only then clears the
  // transport factory so no later open reaches this bus; pending dispatcher work runs before the
  // status log is closed, and the scratch folder goes last with its errors ignored.
  ~Check() {
    module_.reset();
    motor_.reset();
    session_.reset();
    instrument_.reset();
    cancomm::RegisterTransportFactory({});
    platform::UiDispatcher().ProcessPending();
    if (logs_) logs_->statusLog.Close();
    logs_.reset();
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  // The hardware claim must be held before any module is initialised, and it lasts to the end of
  // Run, so every later step runs under it; both measurements work about the position Centre
  // returns.
  void Run(const std::string& coilFile, const std::string& motorFile) {
    Connect(coilFile, motorFile);
    const bus::HardwareClaim claim = session_->Hardware().TryAcquire();
    if (!claim) throw CheckFailure(claim.refusal);
    InitializeModules();
    const double centre = Centre();
    MeasureDc(centre);
    MeasureAc(centre);
  }

 private:
  // Builds the logs first, then the transport factory so the session's Connect opens this check's
  // bus, then the instrument with the options' fixed temperature and field, then the session with
  // the description's node numbers and calibration files.
  void Connect(const std::string& coilFile, const std::string& motorFile) {
    fs::create_directories(scratch_);
    auto& services = platform::Services::Get();
    logs_ = std::make_unique<services::OptionLogs>(services::OptionNames::For(false), services.activation(),
                                               services.dispatcher());
    logs_->statusLog.SetFileName((scratch_ / "status.txt").string());
    // The option's warnings and errors are part of the check's story.
    logs_->statusLine.SetLabelChanged([this](const services::StatusLabel& label) {
      if (label.colour != services::StatusColour::Normal) err_ << "Option: " << label.text << "\n";
    });
    // The lambda holds its own copy of the shared pointer, so the bus stays alive as long as the
    // registration does.
    cancomm::RegisterTransportFactory([bus = bus_] { return bus->Open(); });
    instrument_ = std::make_unique<sim::instrument::VirtualInstrument>(
        description_, *bus_, [t = o_.temperatureK] { return t; }, [h = o_.fieldOe] { return h; });
    // The check needs both drivers; a description lacking either module stops here, before a
    // session is built.
    if (instrument_->Motor() == nullptr || instrument_->AcModule() == nullptr) {
      throw CheckFailure("The description must have both the AC module and the motor present");
    }
    session::SessionOptions options;
    options.nodes.sorbex = description_.acModule.node;
    options.nodes.motor = description_.motor.node;
    options.motor.node = description_.motor.node;
    options.motor.configFileName = motorFile;
    options.acModule.coilFileName = coilFile;
    session_ = std::make_unique<session::InstrumentSession>(platform::ProcessClock(), platform::UiDispatcher(), *logs_,
                                                            std::move(options));
    Require(session_->Connect(), "Cannot open the virtual bus");
    motor_ = session_->Motor();
    module_ = session_->AcModule();
    if (!motor_ || !module_) throw CheckFailure("The connection made no motor or AC module driver");
    // Powered once the link listens, so what the modules report at start-up reaches the option;
    // the option connects once they have booted, as to an instrument switched on before it.
    instrument_->PowerOn();
    // Polls every 10 ms until neither module reports Initialising or kBootMs of clock have passed,
    // then always waits another kBootMs before the drivers are used.
    const std::int64_t bootDeadline = platform::MsClock() + kBootMs;
    auto booting = [this] {
      return instrument_->AcModule()->State() == sim::modules::NmtState::kInitialising ||
             static_cast<sim::modules::CanSlave&>(*instrument_->Motor()).State() ==
                 sim::modules::NmtState::kInitialising;
    };
    while (booting() && platform::MsClock() < bootDeadline) platform::ProcessClock().SleepFor(10);
    platform::ProcessClock().SleepFor(kBootMs);
  }

  // The motor and AC module are initialised before the modules are set operational; Poll then
  // catches any emergency raised during start-up before success is reported.
  void InitializeModules() {
    Require(motor_->Initialize(description_.motor.node), "The motor did not initialise");
    Require(module_->Initialize(), "The AC module did not initialise");
    Require(session_->Can().SetOperational(), "The modules did not go operational");
    Poll();
    Note(Format("Initialised the motor (node %d) and the AC module (node %d, %s)", description_.motor.node,
                description_.acModule.node, module_->DeviceName.c_str()));
  }

  // The main window's poll tick: the modules' emergencies, with the option's fatal-fault handling.
  void Poll() {
    // Runs pending dispatcher work, then reads the emergencies; a fault level of 3 on either
    // driver, or any non-zero link operational state, ends the check with the last emergency text.
    platform::UiDispatcher().ProcessPending();
    session_->Can().CheckEmergencies(0);
    const bus::BusLink& link = session_->Link();
    if (motor_->MotorFault.load() == 3 || module_->SorbexFault.load() == 3 || link.OperationalState() != 0) {
      throw CheckFailure("The option stopped on a module fault: " + link.emergencyLog.lastText);
    }
  }

  void Move(double target, double direction, const std::string& what) {
    // Polling before and after the move means a module fault raised during it is reported as a
    // fault, not as a failed move.
    Poll();
    bus::MoveReport report;
    const int status = motor_->MoveToPosition(bus::TMotor::kStallThreshold, direction, target, &report);
    Poll();
    if (status != 0 || report.outcome != bus::MoveOutcome::kReached) {
      throw CheckFailure(Format("The move %s %s at %.3f mm (target %.3f mm, current %.3f A)", what.c_str(),
                                bus::MoveOutcomeText(report.outcome), report.position, target, report.current));
    }
  }

  // Finds the floor by a touchdown and moves the sample to the coil centre the coil file gives.
  double Centre() {
    bus::TMotor& m = *motor_;
    // The touchdown runs at the calibration's touchdown velocity; the normal move velocity is
    // restored once the floor is found.
    Require(m.SendSDO(bus::motor::kVelocity, m.Calibration.TouchdownVelocity), "Cannot set the motor velocity");
    double position = 0;
    Require(m.ReadSDO(bus::motor::kActualPosition, position), "Cannot read the motor position");
    bus::MoveReport report;
    // The target is MaxTravel below the current position, so a stall is the expected end; only the
    // outcome is checked, and reaching the target or stopping otherwise means no floor was met.
    m.MoveToPosition(bus::TMotor::kStallThreshold, -1, position - m.Calibration.MaxTravel, &report);
    if (report.outcome != bus::MoveOutcome::kStalled) {
      throw CheckFailure(Format("The touchdown %s at %.3f mm instead of stopping on the floor",
                                bus::MoveOutcomeText(report.outcome), report.position));
    }
    double floor = 0;
    Require(m.ReadSDO(bus::motor::kActualPosition, floor), "Cannot read the motor position");
    // The centre in motor coordinates, e.g. floor 12.000 mm, CoilCenter 30.000 mm and
    // sampleOffsetMm 1.500 mm give 40.500 mm.
    const double centre = floor + module_->Coil().CoilCenter - description_.signal.sampleOffsetMm;
    Require(m.SendSDO(bus::motor::kVelocity, m.Calibration.MoveVelocity), "Cannot set the motor velocity");
    Move(centre, 1, "to the coil centre");
    // delta comes from the simulated motor's own motion, not from the option, so it checks the
    // option's centring against the instrument's truth; more than 0.2 mm either way fails.
    const double delta = instrument_->Signal().SampleDeltaMm(instrument_->Motor()->Motion().centreMm);
    Note(Format("Floor at %.3f mm, coil centre at %.3f mm; the sample sits %.3f mm from the centre (truth)", floor,
                centre, delta));
    if (std::fabs(delta) > kCentreBandMm) {
      throw CheckFailure(Format("The sample is %.3f mm off the coil centre: the touchdown did not find the floor",
                                delta));
    }
    return centre;
  }

  // The next lock-in result finished after result `after`, through the runs' point procedure.
  // Every wait is bounded.
  ac::TSorbexDataBlock NextResult(int after, int& number) {
    // The wait scales with the averaging time: 4 s of clock per second of averaging plus 3 s, e.g.
    // 0.5 s gives 2000 + 3000 = 5000 ms.
    const auto limit = static_cast<std::int64_t>(4000 * o_.averagingS) + 3000;
    runs::ResultWait wait;
    wait.deadlineMs = platform::MsClock() + limit;
    wait.stalledMs = 0;  // an overload is reported at once
    wait.pollMs = 20;
    // Each wait step polls for faults first, so a module fault during a wait ends the check
    // instead of running out the deadline.
    wait.pass = [this](std::int64_t ms) {
      Poll();
      platform::ProcessClock().SleepFor(ms);
    };
    const runs::ResultWaitOutcome outcome = runs::WaitForResultAfter(*module_, after, wait);
    // Checked in order: a bus error, then statuses 3 and 4 as overload, then any other non-zero
    // code as a time-out.
    if (outcome.code == runs::kPointBusError) {
      throw CheckFailure(Format("Cannot read the AC module's result number or status (result %d)", outcome.number));
    }
    if (outcome.status == 3 || outcome.status == 4) {
      throw CheckFailure(Format("The AC module is overloaded (status %d)", outcome.status));
    }
    if (outcome.code != 0) {
      throw CheckFailure(Format("No new result from the AC module within %s s (status %d, result %d)",
                                FormatG(static_cast<double>(limit) / 1000).c_str(), outcome.status, outcome.number));
    }
    ac::TSorbexDataBlock block;
    ac::TRawMeasureResults raw;
    runs::AcPoint point;
    // raw and point are filled too, but only the data block is returned; number receives the
    // result just read, so callers can chain waits.
    Require(runs::ReadPoint(*module_, point, block, raw), "Cannot read the AC module's result block");
    number = outcome.number;
    return block;
  }

  // A result that began after the call: the one in progress may mix earlier conditions.
  ac::TSorbexDataBlock SettledResult() {
    // Skips the result in progress, whose averaging may span earlier settings, and returns the
    // next one: with result 7 current it waits for 8, then returns 9.
    int n = 0;
    Require(module_->GetResultNumber(n), "Cannot read the AC module's result number");
    NextResult(n, n);
    return NextResult(n, n);
  }

  // Mode 2 starts a DC measurement and any other mode an AC one; the averaging time is set after
  // the frequency, and the frequency is passed to it as well.
  void Setup(int mode, double drive, double frequency) {
    Require(module_->SetMeasureMode(mode, 0), "Cannot set the AC module's mode");
    Require(module_->SetDriveFrequency(frequency), "Cannot set the AC module's frequency");
    Require(module_->SetDriveField(drive), "Cannot set the AC module's drive");
    Require(module_->SetAveragingTime(0, o_.averagingS, 0, frequency), "Cannot set the AC module's averaging time");
    Require(module_->WriteGain(-2), "Cannot set the AC module's gain");
    Require(module_->StartMeasurement(mode == 2 ? "DC" : "AC"), "The AC module did not start measuring");
  }

  void Agree(const std::string& what, double measured, double truth, double sigma) {
    // Passes when |measured - truth| <= tolerance*|truth| + 5*sigma, e.g. truth 1.0e-3 emu,
    // tolerance 0.02 and sigma 1e-6 give 2.5e-5; the negated test also fails a NaN reading.
    const double bound = o_.tolerance * std::fabs(truth) + 5 * sigma;
    if (!(std::fabs(measured - truth) <= bound)) {
      throw CheckFailure(Format("The %s %s differs from the sample's %s by more than %s", what.c_str(),
                                FormatG(measured).c_str(), FormatG(truth).c_str(), FormatG(bound).c_str()));
    }
  }

  // Oscillates the sample about the centre, runs the lock-in in DC mode at the oscillation
  // frequency with no drive, and feeds one settled result with the motor's measured amplitude to
  // the option's DC moment computation.
  void MeasureDc(double centre) {
    bus::TMotor& m = *motor_;
    Require(m.SetOscillation(o_.amplitudeMm, o_.frequencyHz), "The motor did not start oscillating");
    Require(m.WaitForAmplitude(o_.frequencyHz), "The oscillation did not settle");
    double amplitude = 0;
    Require(m.ReadSDO(bus::motor::kAmplitude, amplitude), "Cannot read the oscillation amplitude");
    Note(Format("Oscillating %.3f mm at %s Hz about %.3f mm", amplitude, FormatG(o_.frequencyHz).c_str(), centre));

    Setup(2, 0, o_.frequencyHz);
    bus::TMotorResults motion;
    // This settled result is discarded; it only moves past results that began before the
    // measurement was set up, and the motion results read here are read again below.
    SettledResult();
    Require(m.ReadMotorResults(bus::motor::kResults, motion), "Cannot read the motion results");
    int n = 0;
    Require(module_->GetResultNumber(n), "Cannot read the AC module's result number");
    // The moment uses the next result, with the motion results read just after it finishes, so
    // signal and amplitude come from neighbouring reads.
    const ac::TSorbexDataBlock block = NextResult(n, n);
    Require(m.ReadMotorResults(bus::motor::kResults, motion), "Cannot read the motion results");
    Require(module_->StopMeasurement(false), "The AC module did not stop");

    // The point is filled like an option measurement, with the options' temperature and field;
    // ComputeDCMoment writes the results read back below.
    dc::TVsmMeasurement point;
    auto& d = point.fMeasureData;
    d.fValid = true;
    d.fFrequency = o_.frequencyHz;
    d.fAmplitude = {motion.Ampl_i, motion.Ampl_q};
    d.fSignal = {block.InPhaseVoltage, block.QuadVoltage};
    d.fSignalStd = {block.InPhaseStdDev, block.QuadStdDev};
    d.fTemperature = o_.temperatureK;
    d.fField = o_.fieldOe;
    const dc::MomentOutcome outcome =
        dc::ComputeDCMoment(point, {module_->Coil(), m.Calibration, module_->Calibration()});
    if (outcome.result != dc::kMomentComputed) throw CheckFailure("The DC moment was refused: " + outcome.reason);
    const auto& r = point.fMeasureResults;
    // The truth is the sample model's DC moment at the same temperature and field, with zero drive
    // and frequency.
    const double truth = description_.sample->Respond({o_.temperatureK, o_.fieldOe, 0, 0}).dcMomentEmu;
    out_ << Format("DC moment %.7g emu (quadrature %.3g, std dev %.3g); truth %.7g emu", r.fMoment, r.fMomentQ,
                   r.fMStdDev, truth)
         << std::endl;
    Agree("DC moment", r.fMoment, truth, r.fMStdDev);
  }

  // Bottom and top pick-up positions: the sample term is odd about the centre, the drive
  // background common, so half the difference is the sample's signal.
  void MeasureAc(double centre) {
    bus::TMotor& m = *motor_;
    // The oscillation is stopped and settled first, so both AC readings are taken with the sample
    // at rest.
    Require(m.SetAmplitude(0), "Cannot stop the oscillation");
    Require(m.WaitForAmplitude(o_.frequencyHz), "The oscillation did not stop");
    // Bottom and top lie half of CoilCC either side of the centre, e.g. CoilCC 8 mm about 40.5 mm
    // gives 36.5 mm and 44.5 mm.
    const double half = module_->Coil().CoilCC / 2;
    Move(centre - half, -1, "to the bottom position");
    Setup(0, o_.acDriveOe, o_.acFrequencyHz);
    const ac::TSorbexDataBlock bottom = SettledResult();
    Move(centre + half, 1, "to the top position");
    const ac::TSorbexDataBlock top = SettledResult();
    double drive = 0, frequency = 0;
    // The drive and frequency are read back, and the AC computation and truth use these values
    // rather than the requested ones.
    Require(module_->GetDriveField(drive), "Cannot read the drive field");
    Require(module_->GetDriveFrequency(frequency), "Cannot read the drive frequency");
    double gain = 0;
    Require(module_->ReadGain(gain), "Cannot read the AC module's gain");
    Require(module_->StopMeasurement(true), "The AC module did not stop");
    Move(centre, -1, "back to the coil centre");

    using C = std::complex<double>;
    // ch1 is channel 1 as a complex voltage; cal is channel 2 minus channel 1. Halving the
    // bottom-top difference keeps the sample term, while averaging cal over both positions gives
    // the calibration.
    auto ch1 = [](const ac::TSorbexDataBlock& b) { return C(b.InPhaseVoltage, b.QuadVoltage); };
    auto cal = [&](const ac::TSorbexDataBlock& b) { return C(b.InPhaseVoltageCh2, b.QuadVoltageCh2) - ch1(b); };
    const C signal = (ch1(bottom) - ch1(top)) / 2.0;
    const C calibration = (cal(bottom) + cal(top)) / 2.0;
    constexpr double kDegrees = 180 / std::numbers::pi;
    out_ << Format("AC %g Hz, %g Oe: signal %.5g V at %.1f deg, calibration %.5g V at %.1f deg, gain %g", frequency,
                   drive, std::abs(signal), std::arg(signal) * kDegrees, std::abs(calibration),
                   std::arg(calibration) * kDegrees, gain)
         << std::endl;

    dc::TVsmMeasurement point;
    point.fMeasureSetup.fMeasureType = 1;
    auto& d = point.fMeasureData;
    d.fACSignal = {signal.real(), signal.imag()};
    // Each signal component is half a difference of two independent results, so its standard
    // deviation is half the root sum of squares of theirs.
    d.fACSignalStdDev = {std::hypot(bottom.InPhaseStdDev, top.InPhaseStdDev) / 2,
                         std::hypot(bottom.QuadStdDev, top.QuadStdDev) / 2};
    d.fACcalBB = {calibration.real(), calibration.imag()};
    d.fACActualAmplitude = drive;
    d.fACActualFrequency = frequency;
    d.fTemperature = o_.temperatureK;
    d.fField = o_.fieldOe;
    const dc::MomentOutcome outcome =
        ac::ComputeACMoment(point, {module_->Coil(), m.Calibration, module_->Calibration()});
    if (outcome.result != dc::kMomentComputed) throw CheckFailure("The AC moment was refused: " + outcome.reason);
    const auto& r = point.fMeasureResults;
    const auto truth = description_.sample->Respond({o_.temperatureK, o_.fieldOe, drive, frequency});
    // sigma is per oersted, like chi. Agree adds 5 times its sigma argument, so each bound is
    // tol*|component| + 5*sigma + 5*tol*|chi|; e.g. tol 0.02, chi' 3e-4, |chi| 5e-4 and sigma 0
    // give 6e-6 + 5e-5 = 5.6e-5.
    const double sigma = r.fACMStdDev.Magnitude() / drive;
    out_ << Format("AC chi' %.6g, chi'' %.6g emu/Oe; truth %.6g, %.6g emu/Oe", r.fACMomentRI.R / drive,
                   r.fACMomentRI.I / drive, truth.chiReal, truth.chiImag)
         << std::endl;
    const double scale = std::hypot(truth.chiReal, truth.chiImag);
    Agree("AC chi'", r.fACMomentRI.R / drive, truth.chiReal, sigma + o_.tolerance * scale);
    Agree("AC chi''", r.fACMomentRI.I / drive, truth.chiImag, sigma + o_.tolerance * scale);
  }

  void Note(const std::string& text) { out_ << text << std::endl; }

  // Held by reference, so the options must outlive the Check.
  const InstrumentCheckOptions& o_;
  InstrumentDescription description_;
  std::ostream& out_;
  std::ostream& err_;
  fs::path scratch_;
  std::unique_ptr<services::OptionLogs> logs_;
  std::shared_ptr<cancomm::VirtualBus> bus_ = cancomm::VirtualBus::Create();
  RealTimeBus realTimeBus_;
  std::unique_ptr<sim::instrument::VirtualInstrument> instrument_;
  std::unique_ptr<session::InstrumentSession> session_;
  std::shared_ptr<bus::TMotor> motor_;
  std::shared_ptr<ac::TSorbexModule> module_;
};

}  // namespace

int RunInstrumentCheck(const InstrumentCheckOptions& o, std::ostream& out, std::ostream& err) {
  // With no file given, the example instrument description is used.
  const std::string file =
      o.instrumentFile.empty() ? std::string(SORBEX_EXAMPLES_DIR "/instrument/instrument.ini") : o.instrumentFile;
  auto setup = LoadInstrumentSetup(file, o.acFaults, o.motorFaults, false, err);
  if (!setup) return 1;
  const InstrumentDescription& description = setup->description;
  const std::string& coilFile = setup->coilFile;
  const std::string& motorFile = setup->motorFile;

  // The coupling table takes a moment of real time: build it before the clock runs fast.
  sim::instrument::Coupling::Standard();
  auto& services = platform::Services::Get();
  // A speed of 0 leaves the process clock as already set; either way a real clock faster than
  // kMaxCheckSpeed is refused, which also covers a speed set outside the command line.
  if (o.speed > 0) services.SetClock(std::make_shared<platform::RealClock>(o.speed));
  if (const auto* real = dynamic_cast<const platform::RealClock*>(&platform::ProcessClock());
      real != nullptr && real->Speed() > kMaxCheckSpeed) {
    err << "The check runs at clock speeds up to " << FormatG(kMaxCheckSpeed) << "; the clock runs at "
        << FormatG(real->Speed()) << " (" << platform::kClockSpeedVariable << ")\n";
    return 1;
  }
  // The activation is set to installed for the run and back to deactivated afterwards on both
  // outcomes, since every exception is caught below.
  services.activation().SetState(platform::Activation::kInstalled);
  const std::int64_t start = platform::MsClock();
  out << "Virtual instrument " << file << "\nSample: " << description.sample->Describe() << "\n";
  int result = 0;
  try {
    // Check lives inside the try, so its destructor has torn down the drivers, instrument and bus
    // before the failure is printed.
    Check check(o, description, out, err);
    check.Run(coilFile, motorFile);
  } catch (const std::exception& failure) {
    err << "Check failed: " << failure.what() << "\n";
    result = 1;
  }
  // Elapsed clock time, not real time: at speed 10 a 50 s report took about 5 s of wall time.
  const double seconds = static_cast<double>(platform::MsClock() - start) / 1000;
  out << (result == 0 ? "Check passed" : "Check failed") << " after " << FormatG(seconds) << " s of clock" << std::endl;
  services.activation().SetState(platform::Activation::kDeactivated);
  return result;
}

}  // namespace sorbex::app
