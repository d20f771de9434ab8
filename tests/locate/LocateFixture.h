#pragma once
// The sample location against the virtual instrument of examples/instrument, through a session on
// the manual clock: the motor initialised with its origin at the floor, the AC module with the
// example coil. Operations run on the test thread, whose waits move the clock.
#include <optional>

#include "bus/HardwareLock.h"
#include "config/NotSetValue.h"
#include "locate/LocateContext.h"
#include "locate/LocateStatus.h"
#include "tests/support/instrument/InstrumentFixture.h"

namespace sorbex::locate_test {

inline const char* const kFixedSample = "MODEL=FIXED\nMOMENT=1e-3\n";

class LocateFixture : public instrument_test::InstrumentFixture {
 protected:
  // The example instrument; the option believes the sample offset believedMm (NotSetValue: none).
  void BringWithOffset(double believedMm) {
    Bring(Description(kFixedSample));
    module_->Coil().SampleOffset = believedMm;
  }
  // The sample's true height above the holder tip in the example description.
  static double TrueOffsetMm() { return Description(kFixedSample).signal.sampleOffsetMm; }
  locate::LocateContext Context() { return session_->MakeLocateContext(); }
  bus::HardwareToken Claim() {
    bus::HardwareClaim claim = session_->Hardware().TryAcquire();
    EXPECT_TRUE(claim) << claim.refusal;
    return std::move(*claim.token);
  }
  sim::modules::MotorEmulator& Emulator() { return *instrument_->Motor(); }
  // Where the chamber floor and the true coil centre lie on the option's motor scale.
  double TrueBottomMm() { return Emulator().ScaleOffsetMm(); }
  double TrueCentreMm() { return CentreMm() + TrueBottomMm(); }
};

}  // namespace sorbex::locate_test
