// TSorbexModule: start and stop, the result block with its auxiliary reads, and the simulated
// module's results.
#include <algorithm>
#include <cmath>

#include "ac/SorbexDictionary.h"
#include "ac/SorbexModule.h"
#include "ac/SorbexSimulation.h"
#include "services/BusTimeStamp.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::ac {
namespace {

bool Deactivated() { return platform::Services::Get().activation().Deactivated(); }

}  // namespace

// Without the hook, every channel reads NotSetValue.
dc::TFields TSorbexModule::ReadPlatform() const {
  return env_.hooks.readPlatform ? env_.hooks.readPlatform() : dc::NotSetFields();
}

int TSorbexModule::StartMeasurement(const std::string& strace) {
  TraceSteps("Enter StartMeasurement " + strace);
  // A simulated start only takes the snapshot of platform readings.
  if (Simulated()) {
    StartMeasureReadings = ReadPlatform();
    return 0;
  }
  int status = GetMeasureStatus();
  // A module in status 4 or 5 is stopped first, without zeroing the field, and given one second
  // before the run command is sent.
  if (status == 4 || status == 5) {
    TraceSteps("Trying to stop measurement");
    StopMeasurement(false);
    Wait(1000);
  }
  TraceSteps("triggering measurement");
  const int written = SendSDO(param::kRun, 1);
  Wait(25);
  // The 25 ms wait happens even when the write failed.
  if (written != 0) {
    TraceSteps(platform::Format("Triggering measurement CAN error %d", written));
    return kStartFailedStatus;
  }
  const std::int64_t start = platform::MsClock();
  // Polls every 25 ms until status 2, for up to 10 s, or until the option is deactivated.
  for (;;) {
    status = GetMeasureStatus();
    if (status == 2) break;
    if (platform::MsClock() - start >= kStartTimeoutMs || Deactivated()) {
      TraceSteps("Triggering measurement timeout");
      break;
    }
    Wait(kStartPollMs);
  }
  // The snapshot is taken even when the start failed.
  StartMeasureReadings = ReadPlatform();
  // A module that never left status 0 has not started either.
  const int result = status == 2 ? 0 : (status != 0 ? status : kStartTimeoutStatus);
  TraceSteps(platform::Format("Triggering measurement exit status,result %d,%d", status, result));
  return result;
}

// Writes run 0, waits 100 ms, then polls every 100 ms for up to 1 s. It returns the last status,
// so non-zero means the module was not seen stopped.
int TSorbexModule::StopLockin() {
  if (Simulated()) return 0;
  const int written = SendSDO(param::kRun, 0);
  Wait(100);
  if (written != 0) return -1;
  const std::int64_t start = platform::MsClock();
  int status = GetMeasureStatus();
  while (status != 0 && platform::MsClock() - start < kStopTimeoutMs && !Deactivated()) {
    Wait(kStopPollMs);
    status = GetMeasureStatus();
  }
  return status;
}

int TSorbexModule::StopMeasurement(bool zeroField) {
  if (Simulated()) return 0;
  int stopped = GetMeasureStatus();
  if (stopped != 0) stopped = StopLockin();
  double field = 0;
  // The fast path: the module is stopped and the field reads back exactly 0.
  if (GetDriveField(field) == 0 && field == 0 && stopped == 0) return 0;
  // Without zeroField, a non-zero field is left as it is and only the stop status is returned.
  if (!zeroField) return stopped;
  // Writes a field of 0, starts and stops a measurement, then reads the field back; a non-zero
  // reading gives -3.
  SetDriveField(0);
  StartMeasurement("Stopping");
  stopped = StopLockin();
  if (stopped != 0) return stopped;
  const int read = GetDriveField(field);
  if (read != 0) return read;
  return field == 0 ? 0 : kFieldNotZeroStatus;
}

int TSorbexModule::ReadResults(TSorbexDataBlock& tResults, TRawMeasureResults& rawResults) {
  // A missing handle fails before the simulated branch too.
  if (Link().Handle() == 0) return bus::kNoLinkStatus;
  if (Simulated()) {
    tResults = TSorbexDataBlock{};
    // The caller's drive, frequency and point type travel in the block's fields;
    // SimulateMeasurement reads them back from there.
    tResults.InPhaseVoltage = static_cast<float>(rawResults.drive);
    tResults.QuadVoltage = static_cast<float>(rawResults.frequency);
    tResults.measureTimer = rawResults.pointType;
    tResults.harmonicMask = static_cast<std::uint16_t>(rawResults.harmonicMask);
    if (const int r = SimulateMeasurement(tResults, rawResults.measureType); r != 0) return r;
    rawResults.maxSig = std::hypot(tResults.InPhaseVoltage, tResults.QuadVoltage);
    rawResults.maxCal = std::hypot(tResults.InPhaseVoltageCh2, tResults.QuadVoltageCh2);
  } else {
    std::vector<std::uint8_t> data;
    if (const int r = Link().ReadSDO(nodeId, kResultObject, data, kResultSubindex); r != 0) return r;
    TSorbexDataBlock block;
    // Blocks shorter than 190 bytes are reported and return 19.
    if (!DecodeSorbexBlock(data, block)) {
      ReportStatus(-2, platform::Format("AC module result block too short (%d bytes)", static_cast<int>(data.size())));
      return kShortBlockStatus;
    }
    tResults = block;
    // Failed reads of the largest signals are only noted and do not fail the point.
    NoteFailedRead("largest pick-up signal", ReadSDO(param::kMaxSignal, rawResults.maxSig));
    NoteFailedRead("largest calibration signal", ReadSDO(param::kMaxCalSignal, rawResults.maxCal));
  }
  rawResults.harmonicMask = tResults.harmonicMask;
  rawResults.h = tResults.h;
  rawResults.time = services::BusTimeStamp();
  // A failed read below leaves 0 in the record; the point itself stays valid.
  NoteFailedRead("gain", ReadGain(rawResults.gain));
  // Only a status of -1 counts as a failed read.
  if (GetMeasureStatus() == -1) NoteFailedRead("status", -1);
  NoteFailedRead("trim ratio", GetTrimRatio(rawResults.trim_ratio));
  NoteFailedRead("trim phase", GetTrimPhase(rawResults.trim_phase));
  NoteFailedRead("nulling status", GetNullingStatus(rawResults.null_status));
  rawResults.ch1_inPhase = tResults.InPhaseVoltage;
  rawResults.ch1_quadrature = tResults.QuadVoltage;
  rawResults.ch2_inPhase = tResults.InPhaseVoltageCh2;
  rawResults.ch2_quadrature = tResults.QuadVoltageCh2;
  const bool scanning = env_.hooks.positionScanRunning && env_.hooks.positionScanRunning();
  // Raw-data tracing is skipped while a centring scan runs.
  if (!scanning) TraceRawData(tResults, rawResults);
  return 0;
}

void TSorbexModule::TraceRawData(const TSorbexDataBlock& block, const TRawMeasureResults& raw) {
  if (!Link().TraceOn(services::kTraceAcSteps)) return;
  std::string line = platform::Format(
      "%s RawData,%s,n,%d,time,%g,gain,%g,i1,%g,q1,%g,i2,%g,q2,%g,trimR,%g,timrP,%g,null,%d",
      raw.measureType == kMeasureTypeDc ? "DC" : "AC", PointTypeName(raw.pointType), block.resultSequenceNum,
      raw.time, raw.gain, raw.ch1_inPhase, raw.ch1_quadrature, raw.ch2_inPhase, raw.ch2_quadrature, raw.trim_ratio,
      raw.trim_phase, raw.null_status);
  if (system_->Harmonics > 0) {
    line += platform::Format(",%d", raw.harmonicMask);
    // The count is clamped to the nine slots so the loop cannot index past h.
    const int count = std::clamp(MaxConcurrentHarmonics, 0, kMaxHarmonicSlots);
    for (int k = 0; k < count; ++k) {
      const THarmonicResult& h = raw.h[static_cast<std::size_t>(k)];
      line += platform::Format(",%g,%g", static_cast<double>(h.inPhase), static_cast<double>(h.quadrature));
    }
  }
  TraceSteps(line);
}

int TSorbexModule::SimulateMeasurement(TSorbexDataBlock& tResults, int measureType) {
  if (Link().Handle() == 0) return bus::kNoLinkStatus;
  SimulationInputs in;
  in.measureType = measureType;
  // A point type outside 1 to 7 becomes 0.
  in.pointType = tResults.measureTimer >= 1 && tResults.measureTimer <= 7 ? tResults.measureTimer : 0;
  in.drive = tResults.InPhaseVoltage;
  in.harmonicMask = tResults.harmonicMask;
  if (env_.hooks.positionScanRunning && env_.hooks.positionScanRunning()) {
    // During a centring scan, the inputs are fixed at 300 K and a field of 10.
    in.temperature = 300;
    in.field = 10;
  } else {
    const dc::TFields fields = ReadPlatform();
    const double t = fields[2], h = fields[3];
    // A missing or non-positive temperature becomes 300 K, and a missing or non-finite field
    // becomes 0.
    in.temperature = t == dc::NotSetValue || !(t > 0) ? 300 : t;
    in.field = h == dc::NotSetValue || !std::isfinite(h) ? 0 : h;
  }
  double gain = 0;
  ReadGain(gain);
  in.gain = static_cast<int>(std::trunc(gain));
  if (env_.hooks.motorPlacement) {
    if (const std::optional<MotorPlacement> m = env_.hooks.motorPlacement()) {
      // With a sample offset: 40 - (10 - (5 - 2)) = 33 for position 40, minimum 10, offset 5 and
      // centre 2. Without one: 40 - (25 - 20) = 35 for a sample centre of 20. An unknown position
      // leaves the factor at its default.
      const double z = coil_->SampleOffset != config::NotSetValue
                           ? m->position - (m->minPosition - (coil_->SampleOffset - coil_->CoilCenter))
                           : m->position - (25 - m->sampleCenter);
      in.positionFactor = SimulateSignal(z, measureType);
    }
  }
  in.resultNumber = simResultCounter_;
  double samples = 0;
  GetSimState(param::kSamplesPerResult, samples);
  in.numSamples = static_cast<std::int32_t>(std::trunc(samples));
  // One uniform draw in [0, 1) per result, taken from the driver's generator.
  const double random = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  tResults = SimulateSorbexBlock(in, random);
  return 0;
}

}  // namespace sorbex::ac
