/*
 * Drives the motor module on top of the typed parameter access of TModule. Initialize runs the
 * identification handshake and loads the calibration list and the configuration file. It then sets
 * up the controller, the position process data and the origin, and leaves the motor oscillating at
 * the measurement frequency; later moves, oscillation changes and shutdown all write through the
 * overridden SendSDO. That override keeps the process-wide simulation table current, makes a
 * simulated motor arrive at a target at once, and drops state writes while MotorFault, set by
 * OnEmergency for a fatal fault, is nonzero. Every pause goes through Wait, which returns at once
 * for a simulated motor.
 */
#include "bus/TMotor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "bus/MotorDictionary.h"
#include "bus/SimulationTable.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/Format.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {

using namespace motor;

namespace {

// The configuration reader's messages as status lines of the link when nobody supplied a reporter.
class LinkReporter final : public config::ConfigReporter {
 public:
  explicit LinkReporter(BusLink& link) : link_(link) {}
  void Status(int level, const std::string& text) override { link_.Status(level, text); }
  void ErrorBox(const std::string& text) override { link_.Status(2, text); }
  void WarningBox(const std::string& text) override { link_.Status(1, text); }

 private:
  BusLink& link_;
};

// NaN compares false both ways and so gives 0.
int Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

int VersionField(const std::string& text) { return platform::ParseInt32(text).value_or(0); }

// The caller checks the record length first; the four bytes are assembled by GetU32 and their bits
// read as a float.
float FloatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::bit_cast<float>(cancomm::GetU32(bytes.data() + offset));
}

}  // namespace

TMotor::TMotor(std::shared_ptr<BusLink> link, MotorSettings settings)
    : TModule(link, MotorDictionary(), services::kSimMotor, services::kTraceMotor,
              settings.node > 0 ? settings.node : link->Nodes().motor),
      EnableFollowError(settings.enableFollowError),
      settings_(std::move(settings)) {
  ModuleName = "Motor";
}

TMotor::~TMotor() = default;

void TMotor::Wait(std::int64_t ms, std::stop_token stop) {
  if (Simulated()) return;
  platform::UiDispatcher().PumpWait(ms, stop);
}

int TMotor::SendSDO(int param, int value) { return SendSDO(param, static_cast<double>(value)); }

// Checks run as in TModule::SendSDO, but the fault rule comes after the simulated return, so a
// simulated motor never skips a state write, and the table keeps a skipped state value.
int TMotor::SendSDO(int param, double value) {
  if (Link().Handle() == 0) return kNoLinkStatus;
  SimulationTable& sim = SimulationTable::Process();
  if (!sim.Set(param, value)) return kNotInDictionaryStatus;
  if (param == kTarget && sim.Get(kState) != 0) {
    // A simulated motor that is on arrives at once.
    sim.Set(kTarget, value);
    sim.Set(kActualPosition, value);
    // The upper bound is raised to MinPosition when MaxPosition lies below it, since std::clamp
    // needs ordered bounds; with limits 0 and 30 a target of 40 puts 40 in the actual position and
    // 30 in the register.
    sim.Set(kPositionRegister, std::clamp(value, Calibration.MinPosition, std::max(Calibration.MinPosition,
                                                                                   Calibration.MaxPosition)));
    sim.Set(kTravelStatus, 0);
  }
  if (Simulated()) return 0;
  if (param == kState && MotorFault.load() != 0) {
    // A faulted motor's state is left to the module; the skip is recorded for the caller.
    StateWriteSkipped = true;
    Link().Status(-2, platform::Format("Motor state %g not sent: motor fault", value));
    return 0;
  }
  return WriteParameter(param, value);
}

int TMotor::ReadMotorResults(int param, TMotorResults& results) {
  results = TMotorResults{};
  if (Simulated()) {
    if (Link().Handle() == 0) return kNoLinkStatus;
    const SimulationTable& sim = SimulationTable::Process();
    const double count = sim.Get(kSimCycles);
    // The stored count is clamped to what a 16-bit field holds, and NaN or infinity count as 0.
    const int cycles = std::isfinite(count) ? static_cast<int>(std::clamp(count, 0.0, 65535.0)) : 0;
    const double a = sim.Get(kAmplitude);
    results.Cycles = static_cast<std::uint16_t>(cycles);
    // No amplitude, no motion: zeros rather than a division by zero.
    if (cycles == 0 || a == 0 || !std::isfinite(a)) return 0;
    const double s = std::sin(15 * std::numbers::pi / 180);
    const double c = std::cos(15 * std::numbers::pi / 180);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    double si = 0, sq = 0, si2 = 0, sq2 = 0;
    for (int k = 0; k < cycles; ++k) {
      const double r1 = uniform(random_);
      const double r2 = uniform(random_);
      // Each sample is a·s plus up to 0.01·s of noise, and the other component is -(a·c) minus up
      // to 0.01·c: with a = 1 they fall in about 0.259 to 0.261 and -0.976 to -0.966.
      const double i = (1 + 0.01 * r1 / a) * a * s;
      const double q = (1 + 0.01 * r2 / a) * (-a * c);
      si += i;
      sq += q;
      si2 += i * i;
      sq2 += q * q;
    }
    const double n = cycles;
    results.Ampl_i = static_cast<float>(si / n);
    results.Ampl_q = static_cast<float>(sq / n);
    results.Ampl_i2 = static_cast<float>(si2 / n);
    results.Ampl_q2 = static_cast<float>(sq2 / n);
    return 0;
  }
  std::vector<std::uint8_t> bytes;
  if (const int r = ReadBytes(param, bytes); r != 0) return r;
  // The record must have exactly the expected length. Its layout is four floats at offsets 0, 4, 8
  // and 12, a 16-bit cycle count at 16 and single bytes at 18 and 19; the first two floats are
  // multiplied by 1000 and the squared ones by 1e6.
  if (bytes.size() != TMotorResults::kRecordBytes) {
    ReportStatus(-2, platform::Format("Motor results of %d bytes, expected %d", static_cast<std::int64_t>(bytes.size()),
                                      static_cast<std::int64_t>(TMotorResults::kRecordBytes)));
    return ZV_PROTOCOL_ERROR;
  }
  results.Ampl_i = FloatAt(bytes, 0) * 1000.0f;
  results.Ampl_q = FloatAt(bytes, 4) * 1000.0f;
  results.Ampl_i2 = FloatAt(bytes, 8) * 1.0e6f;
  results.Ampl_q2 = FloatAt(bytes, 12) * 1.0e6f;
  results.Cycles = cancomm::GetU16(bytes.data() + 16);
  results.ErrorCode = bytes[18];
  results.Signature = bytes[19];
  return 0;
}

void TMotor::ResetSimulation() {
  SimulationTable& sim = SimulationTable::Process();
  // Switched on, at rest at the load position, not oscillating, alive.
  sim.Set(kState, 1);
  sim.Set(kTravelStatus, 0);
  sim.Set(kAmplitude, 0);
  sim.Set(kAlive, 1);
  for (const int p : {kPositionRegister, kTarget, kActualPosition}) sim.Set(p, 15);
  sim.Set(kCurrent, 0);
  sim.Set(kSimCycles, 0);
}

void TMotor::LoadConfiguration() {
  std::shared_ptr<config::ConfigReporter> reporter = settings_.reporter;
  if (!reporter) reporter = std::make_shared<LinkReporter>(Link());
  // Calibration is reset first so nothing from an earlier load survives; NaN marks the two fields
  // the loader may leave unset.
  Calibration = config::TMotorCalibration{};
  constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
  Calibration.MeasureFrequency = kUnset;
  Calibration.MeasureCurrentLimit = kUnset;
  config::LoadMotorConfiguration(SromData, config::ModuleLoadInput{settings_.configFileName, Simulated()}, Calibration,
                                 *reporter);
  if (std::isnan(Calibration.MeasureFrequency)) Calibration.MeasureFrequency = kDefaultFrequency;
  // An unset measuring current limit takes the general CurrentLimit as loaded, and the maximum
  // following error always comes from the settings.
  if (std::isnan(Calibration.MeasureCurrentLimit)) Calibration.MeasureCurrentLimit = Calibration.CurrentLimit;
  Calibration.MaxFollowError = settings_.maxFollowError;
}

void TMotor::ApplyVersionRule() {
  int major = 0, minor = 0, build = 0;
  const std::string& v = SoftwareVersion;
  const std::size_t dot = v.find('.');
  // Each field is the two characters before a dot or, for the last, after it: "V01.01.10" gives 1,
  // 1, 10, FwVersion 10110, and turns the following error off. Fewer than two characters before a
  // dot leave the fields at 0.
  if (dot != std::string::npos && dot >= 2) {
    major = VersionField(v.substr(dot - 2, 2));
    const std::string rest = v.substr(dot + 1);
    const std::size_t next = rest.find('.');
    if (next != std::string::npos && next >= 2) {
      minor = VersionField(rest.substr(next - 2, 2));
      build = VersionField(rest.substr(next + 1, 2));
    }
  }
  SoftwareVersionNumber = {major, minor, build};
  FwVersion = major * 10000 + minor * 100 + build;
  // Old firmware reports no usable following error.
  if (major <= 1 && minor <= 1 && build < 11) EnableFollowError = 0;
}

void TMotor::RememberEmergencyNumbers() {
  // Needs the description texts loaded by the handshake; a code with no line gives -1.
  EmergencyNumbers.encoder = DescriptionNumber("{8,0}");
  EmergencyNumbers.followingError = DescriptionNumber("{8,1}");
  EmergencyNumbers.complianceHigh = DescriptionNumber("{7,20}");
  EmergencyNumbers.complianceLow = DescriptionNumber("{7,21}");
}

void TMotor::OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) {
  // Only PDO 1 with a full 8-byte payload is recorded, and only while a capture runs: the time
  // stamp with the 32-bit value of bytes 4 to 7.
  if (pdo == 1 && length >= 8 && Capture.capturing.load()) Capture.pdo1.Append({timeStamp, cancomm::GetU32(&data[4])});
}

void TMotor::OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>&) {
  if (errorCode != kModuleErrorCode || FatalFaultText(description).empty()) return;
  int none = 0;
  // The exchange only moves 0 to 2, so a fault already seen or handled keeps its state.
  MotorFault.compare_exchange_strong(none, 2);
}

std::string TMotor::FatalFaultText(int description) const {
  if (description == EmergencyNumbers.followingError) return "Motor following error ";
  if (description == EmergencyNumbers.encoder) return "Motor encoder ";
  if (description == EmergencyNumbers.complianceHigh) return "Motor compliance high ";
  if (description == EmergencyNumbers.complianceLow) return "Motor compliance low ";
  return {};
}

int TMotor::ConfigureFromOff() {
  int r = SendSDO(kAlive, 0);
  // Writes stop at the first failure and its status is returned; the final write stores
  // kStoreControllerValue in the alive parameter after the gains.
  const std::pair<int, double> controller[] = {{kKp, Calibration.Kp},       {kTd, Calibration.Td},
                                               {kTi, Calibration.Ti},       {kGamma, Calibration.Gamma},
                                               {kILimit, Calibration.ILimit}, {kAlive, kStoreControllerValue}};
  for (const auto& [param, value] : controller) {
    if (r != 0) break;
    r = SendSDO(param, value);
  }
  return r;
}

int TMotor::RedefineOrigin(int state) {
  int r = 0;
  // A motor found on is lowered by MaxTravel below its register position to a stall before the
  // register is zeroed; one found off is switched on, holding its register position.
  if (state != 0) {
    SetAmplitude(0);
    SendSDO(kState, 1);
    double position = 0;
    ReadSDO(kPositionRegister, position);
    MoveToPosition(kStallThreshold, -1, position - Calibration.MaxTravel);
    // Current limit and register go through WriteParameter, bypassing the simulation table and the
    // fault rule; in both branches only the final register write decides the result.
    WriteParameter(kCurrentLimit, 0);
    Wait(2000);
    r = WriteParameter(kPositionRegister, 0);
    if (r != 0) Link().Status(1, "Cannot redefine motor origin at zero [ON state]");
  } else {
    WriteParameter(kCurrentLimit, 0);
    Wait(100);
    SendSDO(kState, 1);
    double position = 0;
    ReadSDO(kPositionRegister, position);
    SendSDO(kTarget, position);
    Wait(1000);
    r = WriteParameter(kPositionRegister, 0);
    if (r != 0) Link().Status(1, "Cannot initialize motor from Off state");
  }
  return r;
}

int TMotor::Initialize(int CanId) {
  ModuleName = "Motor";
  DeviceName = "Ostrel Motor Module";
  MotionAbort() = false;
  EmergencyDescription.clear();
  SromData.Clear();
  nodeId = CanId;
  if (Simulated()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    ResetSimulation();
    LoadConfiguration();
    return 0;
  }
  HandshakeSteps steps;
  steps.texts = HandshakeTexts::For("Unable to initialize Motor module ");
  steps.checkBootState = true;
  steps.loadDescriptions = true;
  steps.versionRule = [this](TModule&) { ApplyVersionRule(); };
  if (const int r = Handshake(steps); r != 0) return r;
  RememberEmergencyNumbers();
  // A failed calibration-list upload is not fatal: the list is emptied and the file configuration
  // still loads.
  if (LoadSromData(nodeId, 1, SromData) != 0) SromData.Clear();
  LoadConfiguration();

  int state = 0;
  ReadSDO(kState, state);
  if (state == 0) ConfigureFromOff();
  // The position channel serves the centring scans whatever state the motor was found in.
  SendSDO(kEnable, 1);
  SendSDO(kMode, 5);
  ZV_CreatePDO(Link().Handle(), static_cast<std::uint8_t>(nodeId), 1, 0, 1, 1, 7,
               0x180u + static_cast<std::uint32_t>(nodeId), 0);

  // The state is read again after the enable and mode writes, and RedefineOrigin chooses its
  // branch by this second reading.
  ReadSDO(kState, state);
  if (settings_.maxFollowError > 2) SendSDO(kMaxFollowError, Calibration.MaxFollowError);
  SendSDO(kAcceleration, Calibration.MaxAcceleration);
  SendSDO(kVelocity, Calibration.TouchdownVelocity);
  SendSDO(kCurrentLimit, Calibration.TouchdownCurrentLimit);

  // RedefineOrigin moves with the touchdown speed and current set just above, and uses MaxTravel
  // as it stands before it is recomputed below.
  const int origin = RedefineOrigin(state);

  SendSDO(kCurrentLimit, Calibration.HomeCurrentLimit);
  SendSDO(kVelocity, Calibration.MaxVelocity);
  Calibration.MaxTravel = Calibration.MaxPosition - Calibration.MinPosition;
  const int last = SetOscillation(0, Calibration.MeasureFrequency);
  Wait(100);
  // A failed origin is no success, whatever the later steps gave.
  return origin != 0 ? origin : last;
}

int TMotor::Finalize(bool IsReset) {
  if (Simulated() || Link().Handle() == 0) return 0;
  const auto node = static_cast<std::uint8_t>(nodeId);
  // On a reset the state, enable and pre-operational steps are left out; either way the node is
  // deleted from the board and 0 is returned.
  if (!IsReset) {
    SendSDO(kState, 0);
    SendSDO(kEnable, 0);
    ZV_SetPreOperational(Link().Handle(), node);
  }
  EmergencyDescription.clear();
  SromData.Clear();
  ZV_DeleteNode(Link().Handle(), node);
  return 0;
}

int TMotor::SetAmplitude(double NewAmplitude, double /*Rate*/, std::stop_token stop) {
  double amplitude = NewAmplitude;
  // The cap applies only when an ovenActive callback exists and reports true; the capped value is
  // what is sent and recorded.
  if (settings_.ovenActive && settings_.ovenActive() && amplitude > kOvenMaxAmplitude) {
    Link().Status(1, "Amplitude = " + platform::FormatG(amplitude) + " exceeds maximum (2mm) for Oven, using 2mm.");
    amplitude = kOvenMaxAmplitude;
  }
  SendSDO(kAmplitude, amplitude);
  Status.LastAmplitude = amplitude;
  Wait(2500, stop);
  return 0;
}

double TMotor::FrequencyOrDefault(double frequency) const {
  if (frequency > 0 && std::isfinite(frequency)) return frequency;
  const double measure = Calibration.MeasureFrequency;
  return measure > 0 && std::isfinite(measure) ? measure : kDefaultFrequency;
}

int TMotor::WaitForAmplitude(double frequency, std::stop_token stop) {
  const double f = FrequencyOrDefault(frequency);
  // For frequency 10 the period is 105 ms, giving a 1050 ms minimum settle and 105 ms polls; for
  // 50 it is 21 ms, giving 500 ms and 50 ms.
  const auto period = static_cast<std::int64_t>(std::clamp(1050.0 / f, 0.0, 10000.0));
  const std::int64_t minSettle = std::max<std::int64_t>(10 * period, 500);
  const std::int64_t poll = std::max<std::int64_t>(period, 50);
  double previous = 0;
  int r = ReadSDO(kAmplitude, previous);
  std::int64_t elapsed = 0;
  const platform::Activation& activation = platform::Services::Get().activation();
  while (elapsed <= kSettleBudgetMs && !MotionAbort().load() && !stop.stop_requested() && !activation.Deactivated()) {
    double amplitude = 0;
    r = ReadSDO(kAmplitude, amplitude);
    // Settled means two successive reads within 0.015 once the minimum has passed; elapsed counts
    // only the waits, not the reads.
    if (std::fabs(amplitude - previous) < 0.015 && elapsed >= minSettle) break;
    previous = amplitude;
    // A poll interval longer than what is left of the budget is cut to it.
    const std::int64_t step = std::min(poll, kSettleBudgetMs - elapsed);
    if (step <= 0) break;
    Wait(step, stop);
    elapsed += step;
  }
  return r;
}

int TMotor::SetOscillation(double Amplitude, double Frequency, bool /*bInit*/) {
  double position = 0;
  // The position is read before the amplitude is zeroed, and the target is reset to it after a
  // frequency change.
  ReadSDO(kActualPosition, position);
  int result = 0;
  // A change of more than 0.001 from the last frequency set runs the full sequence through state
  // 255. LastFrequency moves only when the frequency write succeeds, so a failed write is tried
  // again on the next call.
  if (std::fabs(Frequency - Status.LastFrequency.load()) > 0.001) {
    SetAmplitude(0);
    SendSDO(kState, 1);
    Wait(100);
    SendSDO(kState, 255);
    Wait(100);
    if (SendSDO(kFrequency, Frequency) == 0) Status.LastFrequency = Frequency;
    Wait(100);
    result = SendSDO(kState, 1);
    Wait(100);
    SendSDO(kTarget, position);
    Wait(100);
  }
  StartOscillate();
  SetAmplitude(Amplitude);
  // Only the state write of the change sequence decides the result; without a change it is 0.
  return result;
}

int TMotor::StartOscillate() {
  int state = 0;
  const int r = ReadSDO(kState, state);
  if (state != 2) {
    SendSDO(kState, 1);
    SendSDO(kState, 2);
  }
  Wait(100);
  return r;
}

int TMotor::MoveToPosition(double threshold, double direction, double target, MoveReport* report,
                           std::stop_token stop) {
  MoveReport local;
  // A null report is replaced by a local one, so the body can write results unconditionally.
  MoveReport& out = report != nullptr ? *report : local;
  out = MoveReport{};
  int state = 0;
  int r = ReadSDO(kState, state);
  if (state == 0) return 1;

  double position = 0;
  r = ReadSDO(kActualPosition, position);
  out.position = position;
  const double distance = target - position;
  // A zero or opposing direction takes the distance instead: from 10 to 4 with direction 1 the
  // direction becomes -6.
  if (direction == 0 || Sign(direction) != Sign(distance)) direction = distance;

  double velocity = 0;
  r = ReadSDO(kVelocityRead, velocity);
  const double span = std::max(Calibration.MaxTravel, 0.0);
  const double limited = std::clamp(distance, -span, span);
  // A velocity that is not above 0 would put the deadline at infinity or in the past.
  if (!(velocity > 0 && std::isfinite(velocity))) velocity = Calibration.TouchdownVelocity;
  if (!(velocity > 0 && std::isfinite(velocity))) velocity = kDefaultVelocity;
  // The expected time uses the distance clamped to MaxTravel: 6 at velocity 2 gives 3000 ms, so
  // the deadline is 1.5·3000+3000 = 7500 ms after start, capped at kMaxMoveMs.
  const double expectedMs = std::fabs(limited) * 1000 / velocity;

  const int written = SendSDO(kTarget, target);
  r = written;
  Wait(200, stop);
  const std::int64_t start = platform::MsClock();
  double limit = 0;
  r = ReadSDO(kCurrentLimit, limit);
  // With a current limit of 1.0 and threshold 0.3, an upward move stalls above 0.7 and a downward
  // one below -0.3.
  const double reduced = limit - threshold;
  // A failed target write sets the deadline to start, so the loop ends after one poll unless an
  // earlier test stops it.
  const std::int64_t deadline =
      written == 0 ? start + static_cast<std::int64_t>(std::min(1.5 * expectedMs + 3000, double(kMaxMoveMs))) : start;

  int outcome = 0;
  out.outcome = MoveOutcome::kTimedOut;
  for (int polls = 0;; ++polls) {
    if (MotionAbort().load() || stop.stop_requested()) {
      out.outcome = MoveOutcome::kAborted;
      // An abort returns at once, without the final state check or the stop at the stall position.
      return 1;
    }
    Wait(5, stop);
    double current = 0;
    r = ReadSDO(kCurrent, current);
    r = ReadSDO(kActualPosition, position);
    out.position = position;
    out.current = current;
    if (direction > 0) {
      if (position - target + kReachedBand > 0) outcome = 1;
      else if (current > reduced) outcome = 2;
    } else {
      if (position - target - kReachedBand < 0) outcome = -1;
      else if (current < -threshold) outcome = -2;
    }
    if (outcome != 0) break;
    int travelling = 0;
    r = ReadSDO(kTravelStatus, travelling);
    if (travelling == 0) {
      // The module may have arrived between the position read and this one.
      double settled = position;
      r = ReadSDO(kActualPosition, settled);
      out.position = settled;
      out.outcome = std::fabs(settled - target) <= kReachedBand ? MoveOutcome::kReached : MoveOutcome::kStopped;
      break;
    }
    if (platform::MsClock() > deadline || (Simulated() && polls >= kMaxSimulatedPolls)) {
      out.outcome = MoveOutcome::kTimedOut;
      break;
    }
  }
  // A position or current test ends the loop before the travel-status check, and its outcome is
  // set here.
  if (outcome == 1 || outcome == -1) out.outcome = MoveOutcome::kReached;
  if (outcome == 2 || outcome == -2) out.outcome = MoveOutcome::kStalled;

  r = ReadSDO(kState, state);
  // A motor found off after the move reports kMotorOff and 1, whatever happened before.
  if (state == 0) {
    out.outcome = MoveOutcome::kMotorOff;
    return 1;
  }
  // Stop where it stalled.
  if (outcome == 2 || outcome == -2) r = SendSDO(kTarget, position);
  Wait(200, stop);
  return r;
}

int TMotor::ShutDownMotor() {
  // The abort flag is cleared first so the lowering below is not cut short by an earlier abort.
  MotionAbort() = false;
  if (settings_.stopAcMeasurement) settings_.stopAcMeasurement();
  if (Simulated()) return 0;
  Wait(1000);
  int state = 0;
  // Only a state read that succeeds and shows the motor on starts the lowering; the call always
  // returns 0.
  if (ReadSDO(kState, state) == 0 && state > 0) {
    if (platform::Services::Get().activation().Deactivated()) {
      Link().Status(-99, "Lowering and shutting off motor, please wait");
    }
    SetAmplitude(0);
    WaitForAmplitude(Calibration.TouchdownFrequency);
    SendSDO(kVelocity, Calibration.TouchdownVelocity);
    SendSDO(kCurrentLimit, Calibration.TouchdownCurrentLimit);
    Wait(500);
    double position = 0;
    ReadSDO(kPositionRegister, position);
    const double travel = Calibration.MaxTravel >= kMinShutdownTravel ? Calibration.MaxTravel : kMinShutdownTravel;
    MoveToPosition(kStallThreshold, -1, position - travel);
    SendSDO(kState, 0);
  }
  return 0;
}

int TMotor::UpdateMotorTemperatures() {
  const std::int64_t now = platform::MsClock();
  const std::int64_t last = Status.LastTemperatureReadMs.load();
  // Reads run at most once per 1000 ms; a negative stored time lets the first call through.
  if (last >= 0 && now - last < 1000) return 0;
  Status.LastTemperatureReadMs = now;
  double sink = 0, board = 0;
  ReadSDO(kHeatsinkTemperature, sink);
  ReadSDO(kBoardTemperature, board);
  // Only positive readings replace the stored temperatures, so a failed read, which leaves 0,
  // keeps the previous value.
  if (sink > 0) Status.MotorHeatsinkTemp = sink;
  if (board > 0) Status.MotorBoardTemp = board;
  return 0;
}

bool TMotor::MotorOffline() {
  int alive = 0;
  const int r = ReadSDO(kAlive, alive);
  // Two reads in a row that fail or show alive 0 mark the motor offline; one good read resets the
  // count.
  deadReads_ = (r != 0 || alive == 0) ? deadReads_ + 1 : 0;
  return deadReads_ >= 2;
}

int TMotor::ResetModule() {
  ShutDownMotor();
  // The offline count restarts; the reset value goes through SendSDO, so it also lands in the
  // simulation table.
  deadReads_ = 0;
  return SendSDO(kParamReset, static_cast<double>(kModuleResetValue));
}

std::function<std::shared_ptr<TModule>(const std::shared_ptr<BusLink>&)> MotorFactory(MotorSettings settings) {
  return [settings = std::move(settings)](const std::shared_ptr<BusLink>& link) -> std::shared_ptr<TModule> {
    return std::make_shared<TMotor>(link, settings);
  };
}

const char* MoveOutcomeText(MoveOutcome outcome) {
  switch (outcome) {
    case MoveOutcome::kReached: return "reached its target";
    case MoveOutcome::kStalled: return "stalled";
    case MoveOutcome::kTimedOut: return "ran out of time";
    case MoveOutcome::kStopped: return "stopped short of its target";
    case MoveOutcome::kAborted: return "was aborted";
    case MoveOutcome::kMotorOff: return "found the motor off";
  }
  // A value outside the enumerators falls through to this text.
  return "ended";
}

}  // namespace sorbex::bus
