/*
 * Runs one locate operation against a live installed option. RunLocate loads the measuring
 * instrument, keeps the offset the option believes while --offset moves the true sample, sets and
 * checks the clock, then hands the setup to a Locator. Locator::Run builds the MeasureHost,
 * records status labels, waits for readiness, runs Operate on a worker while the user-interface
 * thread pumps, and then Report prints what the option found beside the instrument's truth. Each
 * failure is thrown and comes back out of RunLocate as 1, with its reason on err.
 */
#include "LocateRun.h"

#include <memory>
#include <ostream>
#include <stdexcept>

#include "InstrumentCheck.h"
#include "InstrumentSetup.h"
#include "MeasureHost.h"
#include "config/NotSetValue.h"
#include "locate/CenterScan.h"
#include "locate/CenterSample.h"
#include "locate/CheckMotorLimits.h"
#include "locate/HomeMotor.h"
#include "locate/LocateStatus.h"
#include "platform/Format.h"
#include "platform/RealClock.h"
#include "platform/Services.h"
#include "sim/instrument/Coupling.h"
#include "sim/instrument/SampleFile.h"

namespace sorbex::app {
namespace {

using platform::Format;

// Carries the operator-facing reason out of Locator::Run; RunLocate catches it along with every
// other std::exception and prints its text.
struct LocateFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Milliseconds of clock, as WaitReady and RunOffUiThread count them: 300000 is five minutes for
// readiness and 600000 is ten minutes for the operation.
constexpr std::int64_t kLocateReadyLimitMs = 300000;      // installation, connection and limit check
constexpr std::int64_t kLocateOperationLimitMs = 600000;  // one operation, each of its moves bounded

const char* KindName(LocateKind kind) {
  switch (kind) {
    case LocateKind::Touchdown: return "touchdown";
    case LocateKind::Home: return "home";
    case LocateKind::Limits: return "limits";
    case LocateKind::ScanAc: return "scan-ac";
    case LocateKind::ScanDc: return "scan-dc";
  }
  return "locate";
}

// Scan kinds first map states 1 to 4 to their meaning, and everything else falls through to the
// shared codes. A scan-ac state 3 reads as the out-of-range centre, while a touchdown result that
// is neither shared code prints as "result" plus its number.
std::string ResultText(LocateKind kind, int result) {
  if (kind == LocateKind::ScanAc || kind == LocateKind::ScanDc) {
    switch (result) {
      case 1: return "state 1: the fit is marginal";
      case 2: return "state 2: no signal that fits the coil's response, or the lock-in did not measure";
      case 3: return "state 3: the centre lies outside the scanned range, or the signal stayed out of range";
      case 4: return "state 4: fewer than 5 points";
      default: break;
    }
  }
  switch (result) {
    case locate::kLocateFailed: return "the motion did not end as it must";
    case locate::kLocateCancelled: return "cancelled";
    default: return "result " + std::to_string(result);
  }
}

// Owns the setup and the MeasureHost for one operation; firstError_ and refusal_ gather the reason
// a failure reports, and centre_, limits_ and scan_ hold what Report prints.
class Locator {
 public:
  Locator(const LocateOptions& o, InstrumentSetup setup, double believedOffsetMm, std::ostream& out)
      : o_(o), setup_(std::move(setup)), believedOffsetMm_(believedOffsetMm), out_(out) {}

  void Run() {
    host_ = std::make_unique<MeasureHost>(setup_, out_);
    services::OptionLogs& logs = *host_->Context().logs;
    // Labels arrive on the user-interface thread. Each one is echoed, and the first error-coloured
    // one is kept as the failure reason.
    logs.statusLine.SetLabelChanged([this](const services::StatusLabel& label) {
      out_ << "Status: " << label.text << std::endl;
      if (label.colour == services::StatusColour::Error && firstError_.empty()) firstError_ = label.text;
    });
    if (!host_->WaitReady(kLocateReadyLimitMs)) {
      throw LocateFailure("The option did not become ready: " + logs.statusLine.Label().text);
    }
    const auto module = Session().AcModule();
    if (!module || !Session().Motor()) throw LocateFailure("The option has no motor or no AC module");
    // As the installation would enter it, unless the coil file gives one.
    if (module->Coil().SampleOffset == config::NotSetValue) module->Coil().SampleOffset = believedOffsetMm_;
    // Errors shown while connecting are dropped here, so only an error raised by the operation
    // itself names its failure.
    firstError_.clear();
    int result = -1;
    if (!RunOffUiThread([&] { result = Operate(); }, kLocateOperationLimitMs)) {
      throw LocateFailure(Format("The %s did not end within %g s", KindName(o_.kind), kLocateOperationLimitMs / 1000.0));
    }
    // A zero-wait pump after the worker ends delivers labels it posted but that have not yet
    // arrived, so firstError_ is complete before it is read.
    platform::UiDispatcher().PumpWait(0);
    // When no error label appeared, the hardware refusal Operate recorded (if any) becomes the
    // reason.
    if (firstError_.empty()) firstError_ = refusal_;
    if (result != 0) {
      throw LocateFailure(Format("The %s failed (%s)%s", KindName(o_.kind), ResultText(o_.kind, result).c_str(),
                                 firstError_.empty() ? "" : (": " + firstError_).c_str()));
    }
    Report();
  }

 private:
  session::InstrumentSession& Session() { return host_->Session(); }

  // On the worker thread.
  int Operate() {
    const locate::LocateContext ctx = Session().MakeLocateContext();
    switch (o_.kind) {
      case LocateKind::Touchdown:
        return locate::CenterSampleClaiming(ctx, locate::kMethodTouchdown, centre_, {});
      case LocateKind::Home:
        return locate::CenterSampleClaiming(ctx, locate::kMethodHome, centre_, {});
      case LocateKind::Limits: {
        // The limit check and the scans take an explicit hardware claim, while touchdown and home
        // claim inside CenterSampleClaiming. A refused claim keeps its reason for Run.
        bus::HardwareClaim claim = ctx.hardware->TryAcquire();
        if (!claim) {
          refusal_ = claim.refusal;
          return locate::kLocateFailed;
        }
        limits_ = locate::CheckMotorLimits(ctx, true, *claim.token, {});
        // A short travel is what the check reports, not a failure of the command.
        return limits_ == locate::kTravelLimited || limits_ == locate::kTravelRestricted ? 0 : limits_;
      }
      case LocateKind::ScanAc:
      case LocateKind::ScanDc: {
        bus::HardwareClaim claim = ctx.hardware->TryAcquire();
        if (!claim) {
          refusal_ = claim.refusal;
          return locate::kLocateFailed;
        }
        locate::ScanRequest request;
        request.kind = o_.kind == LocateKind::ScanAc ? locate::kScanAc : locate::kScanDc;
        const int state = locate::CenterScan(ctx, request, scan_, *claim.token, {});
        if (state == 0 && scan_.centre != config::NotSetValue) {
          Session().SetSampleCenter(scan_.centre);
          centre_ = scan_.centre;
        }
        // A scan that reports state 0 but leaves the centre unset still fails. Any nonzero state
        // passes through as it is, so state 4 reports "fewer than 5 points".
        return state == 0 && scan_.centre != config::NotSetValue ? 0 : (state == 0 ? locate::kLocateFailed : state);
      }
    }
    return 1;
  }

  // The limits case returns before the centre line, because that operation finds no centre.
  void Report() {
    sim::modules::MotorEmulator& motor = *host_->Instrument().Motor();
    const sim::instrument::SignalSettings& truth = setup_.description.signal;
    // The option's scale: physical millimetres plus the offset the option last wrote.
    const double trueBottom = motor.ScaleOffsetMm();
    // Bottom plus coil centre minus the true sample offset: a bottom of 2 mm, a coil centre of 35
    // mm and an offset of 5 mm give 32 mm.
    const double trueCentre = trueBottom + truth.coilCentreMm - truth.sampleOffsetMm;
    const config::TMotorCalibration& cal = Session().Motor()->Calibration;
    switch (o_.kind) {
      case LocateKind::Touchdown:
        out_ << Format("Bottom %.3f mm (true %.3f mm)", Session().Locate().PendingTouchdown(), trueBottom) << "\n";
        break;
      case LocateKind::Home:
        out_ << Format("Travel %.3f mm above the bottom %.3f mm; top stop %.3f mm (true)", cal.MaxTravel,
                       cal.MinPosition, trueBottom + motor.Geometry().topStopMm)
             << "\n";
        break;
      case LocateKind::Limits:
        out_ << Format("Motor limits: bottom %.3f mm, top %.3f mm, travel %.3f mm (result %d); true bottom %.3f mm, "
                       "true top stop %.3f mm",
                       cal.MinPosition, cal.MaxPosition, cal.MaxTravel, limits_, trueBottom,
                       trueBottom + motor.Geometry().topStopMm)
             << "\n";
        return;
      case LocateKind::ScanAc:
      case LocateKind::ScanDc:
        out_ << Format("Fit quality %.4f (state 0)", scan_.quality) << "\n";
        break;
    }
    out_ << Format("Centre %.3f mm; the sample's true centre %.3f mm (off by %.3f mm)", centre_, trueCentre,
                   centre_ - trueCentre)
         << std::endl;
  }

  const LocateOptions& o_;
  InstrumentSetup setup_;
  double believedOffsetMm_;
  std::ostream& out_;
  std::unique_ptr<MeasureHost> host_;
  std::string firstError_;  // on the user-interface thread
  // Written only by the worker, and read in Run only after RunOffUiThread has returned.
  std::string refusal_;     // on the worker, read after it ended
  double centre_ = config::NotSetValue;
  int limits_ = -1;
  locate::ScanOutcome scan_;
};

}  // namespace

int RunLocate(const LocateOptions& o, std::ostream& out, std::ostream& err) {
  auto setup = LoadMeasuringInstrument(o.instrumentFile, o.sampleFile, err);
  if (!setup) return 1;
  // The option believes the description's offset; --offset moves the sample itself.
  const double believed = setup->description.signal.sampleOffsetMm;
  // Only the instrument's truth changes; believed was taken from the description before this line,
  // and it is what the option gets as its offset.
  if (o.offsetMm) setup->description.signal.sampleOffsetMm = *o.offsetMm;
  sim::instrument::Coupling::Standard();
  auto& services = platform::Services::Get();
  // The clock is set first, so the check below sees the clock --speed asked for as well as any
  // clock already in place; it only limits a real-time clock.
  if (o.speed > 0) services.SetClock(std::make_shared<platform::RealClock>(o.speed));
  if (const auto* real = dynamic_cast<const platform::RealClock*>(&platform::ProcessClock());
      real != nullptr && real->Speed() > kMaxCheckSpeed) {
    err << "Locating runs at clock speeds up to " << platform::FormatG(kMaxCheckSpeed) << "; the clock runs at "
        << platform::FormatG(real->Speed()) << " (" << platform::kClockSpeedVariable << ")\n";
    return 1;
  }
  out << "Virtual instrument: " << o.instrumentFile << "\nSample: " << setup->description.sample->Describe()
      << Format("\nSample offset %.3f mm (the option believes %.3f mm)", setup->description.signal.sampleOffsetMm,
                believed)
      << std::endl;
  try {
    Locator locator(o, std::move(*setup), believed, out);
    locator.Run();
  } catch (const std::exception& failure) {
    err << "Locate failed: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace sorbex::app
