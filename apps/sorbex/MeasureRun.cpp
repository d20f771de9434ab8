/*
 * Carries one `sorbex measure` run from the instrument files to the exit code. RunMeasure loads
 * the setup, may install a faster clock, rejects clocks beyond kMaxCheckSpeed, and hands over to
 * Measurement. Run then connects the host, checks the parameters against the calibration, settles
 * the platform, centres the sample, creates the data file and measures. Every step depends on the
 * host made in Connect. A failed step throws MeasureFailure, which RunMeasure prints and turns
 * into exit code 1. During the run the UI dispatcher is pumped, which delivers row and end events
 * along with status labels.
 */
#include "MeasureRun.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureCentre.h"
#include "MeasureHost.h"
#include "MeasureRows.h"
#include "cancomm/BoardControl.h"
#include "cancomm/CanMaster.h"
#include "platform/ClockSpeed.h"
#include "platform/Format.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"
#include "sim/instrument/Coupling.h"
#include "sim/instrument/SampleFile.h"
#include "sim/platform/StatusWords.h"

namespace sorbex::app {
namespace {

namespace fs = std::filesystem;
using platform::FormatG;

// A step that failed, in the operator's words.
struct MeasureFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Clock bounds of the waits (ms).
constexpr std::int64_t kReadyLimitMs = 180000;       // installation to "Ready"
constexpr std::int64_t kCentreLimitMs = 180000;      // touchdown and the move to the centre
constexpr std::int64_t kRequestTakenLimitMs = 30000;  // the measurement thread takes the request
// Taken, then idle this long: the run is over even if its end was never posted. Long enough for
// the thread's own set-up between taking the request and raising its running flag.
constexpr std::int64_t kIdleEndsRunMs = 10000;
constexpr std::int64_t kStopLimitMs = 60000;          // a stopped run winds down
constexpr std::int64_t kPlatformMarginMs = 120000;    // beyond the platform's own settling time
constexpr std::int64_t kPumpMs = 20;

// The platform's settled statuses: temperature stable; field persistent or holding.
constexpr std::int32_t kTemperatureStable = 1;
constexpr std::int32_t kFieldPersistent = 1;
constexpr std::int32_t kFieldHolding = 4;

// Because of short-circuiting, the field is read only after a successful, stable temperature read.
// Both out-parameters keep the last values read, and the caller prints them.
bool PlatformStable(services::PlatformServices& p, double& temperature, double& field) {
  std::int32_t ts = 0, fs = 0;
  return p.ReadTemperature(temperature, ts) == 0 && ts == kTemperatureStable && p.ReadField(field, fs) == 0 &&
         (fs == kFieldPersistent || fs == kFieldHolding);
}

// Results per point times the points of the lists.
int ExpectedRows(const MeasureOptions& o) {
  // For AC, the row count is amplitudes times frequencies times repetitions, with at least one
  // repetition. Three amplitudes, two frequencies and two repetitions give 12 rows.
  if (o.kind == MeasureKind::Dc) return o.points;
  return static_cast<int>(o.amplitudesOe.size() * o.frequenciesHz.size()) * std::max(1, o.acRepetitions);
}

// Lock-in results of an AC point's sequence with the nulling before it, at most: a bound, not a count.
int AcquisitionsPerAcPoint(int method) { return method == 1 ? 2 : method == 5 ? 6 : 5; }

// Holds the host for the whole sequence, and counts rows while keeping the first error label and
// the first invalid row for the final verdict.
class Measurement {
 public:
  Measurement(const MeasureOptions& o, InstrumentSetup setup, std::ostream& out, std::ostream& err,
              const RowListener& listener)
      : o_(o), setup_(std::move(setup)), out_(out), err_(err), listener_(listener) {}

  // The order is required. Connect creates host_, which every later step uses, and the data file
  // is created only after centring has succeeded.
  int Run() {
    Connect();
    CheckLimits();
    SettlePlatform();
    Centre();
    OpenDatafile();
    return Measure();
  }

 private:
  void Connect() {
    host_ = std::make_unique<MeasureHost>(setup_, out_);
    services::OptionLogs& logs = *host_->Context().logs;
    // Only the first error-coloured label seen while runStarted_ is set is kept. Labels before or
    // after the run are printed but do not decide its outcome.
    logs.statusLine.SetLabelChanged([this](const services::StatusLabel& label) {
      out_ << "Status: " << label.text << std::endl;
      if (runStarted_ && label.colour == services::StatusColour::Error && firstError_.empty()) firstError_ = label.text;
    });
    if (!host_->WaitReady(kReadyLimitMs)) {
      throw MeasureFailure("The option did not become ready: " + logs.statusLine.Label().text);
    }
  }

  session::InstrumentSession& Session() { return host_->Session(); }

  // The limits the measurement windows hold their parameters to, from the calibration files.
  void CheckLimits() {
    // Every AC amplitude and frequency is checked against the AC module's calibration. The first
    // one out of range aborts the run before the platform is touched, and DC checks its single
    // amplitude and frequency against the motor's calibration.
    if (o_.kind == MeasureKind::Ac) {
      const auto module = Session().AcModule();
      if (!module) throw MeasureFailure("The option has no AC module");
      const config::TSorbexCalibration& c = module->Calibration();
      for (double a : o_.amplitudesOe) {
        if (a < c.minAmplitude || a > c.maxAmplitude) {
          throw MeasureFailure(platform::Format("Incorrect Amplitude [%g to %g Oe]", c.minAmplitude, c.maxAmplitude));
        }
      }
      for (double f : o_.frequenciesHz) {
        if (f < c.minFrequency || f > c.maxFrequency) {
          throw MeasureFailure(platform::Format("Incorrect Frequency [%g to %g Hz]", c.minFrequency, c.maxFrequency));
        }
      }
      return;
    }
    const auto motor = Session().Motor();
    if (!motor) throw MeasureFailure("The option has no motor");
    const config::TMotorCalibration& c = motor->Calibration;
    if (o_.amplitudeMm < c.MinAmplitude || o_.amplitudeMm > c.MaxAmplitude) {
      throw MeasureFailure(platform::Format("Incorrect Amplitude [%g to %g mm]", c.MinAmplitude, c.MaxAmplitude));
    }
    if (o_.frequencyHz < c.MinFrequency || o_.frequencyHz > c.MaxFrequency) {
      throw MeasureFailure(platform::Format("Incorrect Frequency [%g to %g Hz]", c.MinFrequency, c.MaxFrequency));
    }
  }

  // Sets what was asked at the platform's fastest rates and waits until it reports both stable.
  void SettlePlatform() {
    services::PlatformServices& p = Session().Platform();
    sim::SimulatedPlatform& sim = host_->Platform();
    double temperature = 0, field = 0;
    std::int32_t status = 0;
    // These reads supply the starting points for the settle estimate; their status values are
    // discarded.
    p.ReadTemperature(temperature, status);
    p.ReadField(field, status);
    double settleS = 0;
    if (o_.temperatureK) {
      double minimum = 0, maximum = 0, minRate = 0, maxRate = 0;
      sim.GetTempLimits(minimum, maximum, minRate, maxRate);
      if (p.SetPlatformTemperature(*o_.temperatureK, maxRate, 0) != 0) {
        throw MeasureFailure("Set temperature " + FormatG(*o_.temperatureK) + " K: refused, outside the platform's limits " +
                             FormatG(minimum) + " to " + FormatG(maximum) + " K");
      }
      // The temperature rate is per minute, hence the factor of 60. Going from 300 K to 10 K at 10
      // K/min gives 290 / 10 * 60 = 1740 s.
      settleS = std::max(settleS, std::fabs(*o_.temperatureK - temperature) / maxRate * 60);
    }
    if (o_.fieldOe) {
      double maxField = 0, minRate = 0, maxRate = 0;
      sim.GetMagnetLimits(maxField, minRate, maxRate);
      if (p.SetPlatformField(*o_.fieldOe, maxRate, 0, 0) != 0) {
        throw MeasureFailure("Set field " + FormatG(*o_.fieldOe) + " Oe: refused, beyond the magnet's limit of " +
                             FormatG(maxField) + " Oe");
      }
      // The field rate is used per second, and the estimate keeps the longer of the two settle
      // times.
      settleS = std::max(settleS, std::fabs(*o_.fieldOe - field) / maxRate);
    }
    // The wait limit adds a fixed margin to the estimate: 1740 s becomes 1,860,000 ms.
    const std::int64_t limit = static_cast<std::int64_t>(settleS * 1000) + kPlatformMarginMs;
    const std::int64_t end = platform::MsClock() + limit;
    // The request reaches the platform before its status tells of it.
    platform::UiDispatcher().PumpWait(kPumpMs);
    // Polling pumps the UI every 200 ms, so the platform's status updates keep being processed
    // while the loop waits.
    while (!PlatformStable(p, temperature, field)) {
      if (platform::MsClock() >= end) {
        throw MeasureFailure("The platform did not report a stable temperature and field within " +
                             FormatG(static_cast<double>(limit) / 1000) + " s: " +
                             sim::DescribeReading(sim.Read()));
      }
      platform::UiDispatcher().PumpWait(200);
    }
    out_ << "Platform stable: " << FormatG(temperature, 6) << " K, " << FormatG(field, 6) << " Oe" << std::endl;
  }

  // Off the user-interface thread, whose poll goes on meanwhile.
  void Centre() {
    // centre stays empty unless the lambda finished assigning it within the limit, which is what
    // the first check below tests.
    std::optional<SampleCentre> centre;
    // The moves have their own deadlines; the join waits for the one under way.
    RunOffUiThread([&] { centre = PlaceSampleAtCentre(Session(), setup_.description.signal.sampleOffsetMm); },
                   kCentreLimitMs);
    if (!centre) throw MeasureFailure("The sample was not centred within " + FormatG(kCentreLimitMs / 1000.0) + " s");
    if (!centre->ok) throw MeasureFailure(centre->failure);
    out_ << platform::Format("Sample centre %.3f mm by touchdown: bottom %.3f mm + coil centre %.3f mm - sample offset %.3f mm (%s)",
                             centre->centreMm, centre->floorMm, centre->coilCentreMm, centre->offsetMm,
                             centre->offsetFromOption ? "the option's" : "the instrument description's")
         << std::endl;
  }

  void OpenDatafile() {
    const std::string name =
        o_.datafile.empty() ? DefaultDatafileName(o_.kind, platform::ProcessClock().WallNow()) : o_.datafile;
    std::error_code ec;
    // The name is made absolute and normalised so that the created file and the path printed later
    // are the same. The error-code overload reports a failure instead of throwing.
    datafile_ = fs::absolute(name, ec).lexically_normal().string();
    if (ec) throw MeasureFailure("Cannot place the data file " + name + ": " + ec.message());
    datafile::DataFileService& files = Session().DataFiles();
    const char* title = o_.kind == MeasureKind::Ac ? "sorbex measure ac" : "sorbex measure dc";
    if (const int rc = files.CreateDatafile(datafile_, title, files.SampleInfo()); rc != 0) {
      throw MeasureFailure("Cannot create the data file " + datafile_ + " (error " + std::to_string(rc) + ")");
    }
    out_ << "Data file: " << datafile_ << std::endl;
  }

  runs::AcMeasureCommand AcCommand() const {
    runs::AcMeasureCommand c;
    c.MeasureType = 1;
    c.Repetitions = std::max(1, o_.acRepetitions);
    c.interactive = 1;
    c.AutoCenter = 0;  // the window's "No Automatic Centering"
    c.ScanAmplitudes = o_.amplitudesOe;
    c.ScanFrequencies = o_.frequenciesHz;
    // The scan type is 1 when either list has more than one value, and 0 for a single amplitude at
    // a single frequency.
    c.ac_ScanType = o_.amplitudesOe.size() > 1 || o_.frequenciesHz.size() > 1 ? 1 : 0;
    c.ac_durationMode = 0;
    c.ac_duration = o_.acDurationS;
    c.ac_measureMethod = o_.method;
    c.ac_harmonics = 1;  // the fundamental, always
    // Harmonic n sets bit n-1, with bit 0 for the fundamental. Harmonics {2, 3} give 1|2|4 = 7.
    for (int n : o_.harmonics) c.ac_harmonics |= 1 << (n - 1);
    return c;
  }

  runs::DcMeasureCommand DcCommand() const {
    runs::DcMeasureCommand c;
    c.MeasureType = 1;
    // Each DC repetition is one point, so repetitions equal the requested points.
    c.Repetitions = o_.points;
    c.interactive = 1;
    c.AutoCenter = 0;
    c.Amplitude = o_.amplitudeMm;
    c.Frequency = o_.frequencyHz;
    c.Duration = o_.dcDurationS;
    return c;
  }

  // The longest a run of these points may take, in clock ms: each lock-in result within its
  // averaging time three times over plus 10 s, with the moves and the module set-up on top.
  std::int64_t RunLimitMs() const {
    // For AC method 3 with 1 s averaging, each row allows 5 * (3*1 + 10) = 65 s. With 4 rows the
    // limit is (260 + 120) * 1000 = 380000 ms; DC with 1 s allows 13.1 s per row.
    const int rows = ExpectedRows(o_);
    double perRowS = 0;
    if (o_.kind == MeasureKind::Ac) {
      perRowS = AcquisitionsPerAcPoint(o_.method) * (3 * o_.acDurationS + 10);
    } else {
      perRowS = o_.dcDurationS * 2.1 + 1 + 10;
    }
    return static_cast<std::int64_t>((rows * perRowS + 120) * 1000);
  }

  void OnRow(const runs::RunResult& row) {
    // rows_ is incremented first, so row numbers start at 1, and the listener sees the row before
    // it is printed.
    ++rows_;
    if (listener_) listener_(row);
    const dc::TVsmMeasurement& m = row.measurement;
    double temperature = 0, field = 0;
    std::int32_t status = 0;
    // The truth uses the platform's current temperature and field, read at the moment the row
    // arrives.
    host_->Platform().GetTemperature(temperature, status);
    host_->Platform().GetField(field, status);
    const auto& sample = *setup_.description.sample;
    if (row.kind == runs::RunResult::Kind::Ac) {
      out_ << AcRowLine(rows_, row, sample.Respond({temperature, field, RowDriveOe(m), RowFrequencyHz(m)}), o_.harmonics)
           << std::endl;
    } else {
      // The DC truth is asked for with zero drive and frequency, and only its DC moment is shown.
      out_ << DcRowLine(rows_, row, sample.Respond({temperature, field, 0, 0}).dcMomentEmu) << std::endl;
    }
    // Only the first invalid row is kept, and it is reported only if no timeout or status error
    // came first.
    if (!m.fMeasureData.fValid && firstInvalid_.empty()) {
      firstInvalid_ = "Row " + std::to_string(rows_) + " is invalid: " + row.status;
    }
  }

  bool Active() {
    runs::RunRequests& r = Session().Runs();
    return o_.kind == MeasureKind::Ac ? r.AcMeasuring.load() != 0 : r.DCRunState.load() != 0;
  }

  bool StartPending() {
    runs::RunRequests& r = Session().Runs();
    // The start flag stays set until the measurement thread takes the request.
    return o_.kind == MeasureKind::Ac ? r.ACStartRequest.load() : r.DCStartRequest.load();
  }

  int Measure() {
    const runs::RunResult::Kind kind = o_.kind == MeasureKind::Ac ? runs::RunResult::Kind::Ac : runs::RunResult::Kind::Dc;
    bool finished = false;
    runs::RunEvents events;
    events.result = [this](const runs::RunResult& row) { OnRow(row); };
    // Only the end event of this run's kind sets finished; an end event of the other kind is
    // ignored.
    events.finished = [&finished, kind](runs::RunResult::Kind which) {
      if (which == kind) finished = true;
    };
    Session().SetRunEvents(events);
    const int expected = ExpectedRows(o_);
    services::StatusLine& status = host_->Context().logs->statusLine;
    // The flag is set before the request, so error labels raised by the start itself also count.
    runStarted_ = true;
    if (o_.kind == MeasureKind::Ac) {
      status.ShowStatus(0, "Starting AC " + std::to_string(o_.method) + " point Measuring for " +
                               FormatG(std::max(1, o_.acRepetitions)) + " repetitions");
      Session().Runs().RequestAc(AcCommand());
    } else {
      status.ShowStatus(0, "Starting DC Measuring for " + FormatG(o_.points) + " repetitions");
      Session().Runs().RequestDc(DcCommand());
    }

    platform::Dispatcher& ui = platform::UiDispatcher();
    const std::int64_t start = platform::MsClock();
    const std::int64_t limit = RunLimitMs();
    std::int64_t idleSince = -1;
    std::string timeout;
    while (!finished) {
      // Pumping the UI delivers the row and end events; finished changes only inside this call.
      ui.PumpWait(kPumpMs);
      const std::int64_t now = platform::MsClock();
      const bool taken = !StartPending();
      if (taken && !Active()) {
        // idleSince resets whenever the run is pending or active, so only 10 s of continuous
        // idleness ends the loop. That exit sets no timeout, and the row count decides the
        // outcome.
        if (idleSince < 0) idleSince = now;
        if (now - idleSince >= kIdleEndsRunMs) break;
      } else {
        idleSince = -1;
      }
      if (!taken && now - start > kRequestTakenLimitMs) {
        timeout = "The measurement thread did not take the request within " + FormatG(kRequestTakenLimitMs / 1000.0) + " s";
        break;
      }
      if (now - start > limit) {
        timeout = "The run did not finish within " + FormatG(static_cast<double>(limit) / 1000) + " s";
        break;
      }
    }
    // The run is stopped only on a timeout. The zero-wait pump then delivers any events still
    // queued before the events are cleared, because the end handler refers to the local finished.
    if (!timeout.empty()) StopRun();
    ui.PumpWait(0);
    runStarted_ = false;
    Session().SetRunEvents({});

    out_ << "Wrote " << rows_ << " of " << expected << " rows to " << datafile_ << std::endl;
    // Precedence of the verdict: timeout, then the first status error, then the first invalid row,
    // then a short row count.
    std::string failure = timeout;
    if (failure.empty() && !firstError_.empty()) failure = firstError_;
    if (failure.empty() && !firstInvalid_.empty()) failure = firstInvalid_;
    if (failure.empty() && rows_ < expected) {
      failure = "The run ended after " + std::to_string(rows_) + " of " + std::to_string(expected) + " rows";
    }
    if (failure.empty()) return 0;
    err_ << "Measurement failed: " << failure << "\n";
    return 1;
  }

  // As the stop buttons do; then waits, bounded, for the run to wind down.
  void StopRun() {
    Session().Runs().StopAll();
    const std::int64_t end = platform::MsClock() + kStopLimitMs;
    // The wait ends when the run is neither active nor pending, or after 60 s. A request still
    // pending while nothing is active was never taken.
    while ((Active() || StartPending()) && platform::MsClock() < end) {
      if (StartPending() && !Active()) break;  // never taken: nothing to wind down
      platform::UiDispatcher().PumpWait(kPumpMs);
    }
  }

  const MeasureOptions& o_;
  InstrumentSetup setup_;
  std::ostream& out_;
  std::ostream& err_;
  const RowListener& listener_;
  std::unique_ptr<MeasureHost> host_;
  std::string datafile_;
  bool runStarted_ = false;
  int rows_ = 0;
  std::string firstError_;
  std::string firstInvalid_;
};

}  // namespace

std::string DefaultDatafileName(MeasureKind kind, const platform::DateTime& now) {
  // %.4d pads the year to four digits and %.2d pads the other fields to two, so names sort by
  // time.
  return platform::Format("sorbex-%s-%.4d%.2d%.2d-%.2d%.2d%.2d.dat", kind == MeasureKind::Ac ? "ac" : "dc", now.year,
                          now.month, now.day, now.hour, now.minute, now.second);
}

int RunMeasure(const MeasureOptions& o, std::ostream& out, std::ostream& err, const RowListener& listener) {
  auto setup = LoadMeasuringInstrument(o.instrumentFile, o.sampleFile, err);
  if (!setup) return 1;
  // The coupling table takes a moment of real time: build it before the clock runs fast.
  sim::instrument::Coupling::Standard();
  auto& services = platform::Services::Get();
  // A speed of 0 keeps the clock the process already has. The check that follows applies to
  // whichever clock is in effect.
  if (o.speed > 0) services.SetClock(std::make_shared<platform::RealClock>(o.speed));
  // Only a RealClock has a speed to compare, so any other clock passes this check.
  if (const auto* real = dynamic_cast<const platform::RealClock*>(&platform::ProcessClock());
      real != nullptr && real->Speed() > kMaxCheckSpeed) {
    err << "A measurement runs at clock speeds up to " << FormatG(kMaxCheckSpeed) << "; the clock runs at "
        << FormatG(real->Speed()) << " (" << platform::kClockSpeedVariable << ")\n";
    return 1;
  }
  out << "Virtual instrument: " << o.instrumentFile << "\nSample: " << setup->description.sample->Describe() << std::endl;
  int result = 1;
  try {
    // The setup is moved into the measurement, and any std::exception from its steps becomes exit
    // code 1 with its message on err.
    Measurement measurement(o, std::move(*setup), out, err, listener);
    result = measurement.Run();
  } catch (const std::exception& failure) {
    err << "Measurement failed: " << failure.what() << "\n";
    result = 1;
  }
  return result;
}

}  // namespace sorbex::app
