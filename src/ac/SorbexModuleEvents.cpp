// TSorbexModule: what the module's own bus events record (on the bus library's callback thread).
#include <cmath>
#include <cstring>

#include "ac/SorbexModule.h"
#include "cancomm/CanFrame.h"

namespace sorbex::ac {
namespace {

// Copies four bytes into a float with memcpy, in the host's byte order, so an unaligned position
// inside the frame is readable.
float FloatAt(const std::uint8_t* p) {
  float f = 0;
  std::memcpy(&f, p, 4);
  return f;
}

}  // namespace

void TSorbexModule::OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) {
  // Each object needs the bytes it reads; a shorter one is not used.
  if (pdo == 1 && length >= 6) {
    float value = FloatAt(data.data());
    int status = cancomm::GetU16(&data[4]);
    // A NaN reading that claims status 1 is demoted to status 0, so the next line zeroes it. For
    // example, NaN with status 1 is stored as value 0 and status 0.
    if (std::isnan(value) && status == 1) status = 0;
    if (status != 1) value = 0;
    bool added = false;
    int count = 0;
    Thermometer.Locked([&](bus::ThermometerState& s) {
      s.value = value;
      s.status = status;
      // A zero, negative or NaN value is still stored with its status, but it moves neither the
      // time stamp nor the accumulators.
      if (!(value > 0)) return;
      s.timeStamp = timeStamp;
      // Only while the temperature tracker has set collecting do readings feed the sum, count,
      // minimum and maximum.
      if (!s.collecting) return;
      s.sum += value;
      s.count += 1;
      if (value < s.minimum) s.minimum = value;
      if (value > s.maximum) s.maximum = value;
      added = true;
      count = s.count;
    });
    const auto& trace = Link().hooks.tracePhasor;
    // The trace runs after the lock is released, using the values copied out inside it.
    if (added && trace) trace("MinMax add sample", value, count);
  } else if ((pdo == 2 || pdo == 3) && length >= 8 && Capture.capturing.load()) {
    // Each frame carries two floats, at bytes 0 and 4. Frames arriving while capturing is clear
    // are dropped.
    const AcCaptureSample sample{timeStamp, FloatAt(&data[0]), FloatAt(&data[4])};
    (pdo == 2 ? Capture.pdo2 : Capture.pdo3).Append(sample);
  }
}

void TSorbexModule::OnEmergency(std::uint16_t errorCode, int description, const std::array<std::uint8_t, 5>&) {
  if (errorCode != bus::kModuleErrorCode) return;
  if (!FatalFaultText(description).empty()) {
    int none = 0;
    // Moves the fault from 0 to 2 only, so a fault already marked handled (3) by MarkFaultHandled
    // is never set back to 2.
    SorbexFault.compare_exchange_strong(none, 2);
  }
  const auto& stop = Link().hooks.requestMeasurementStop;
  // The numbers stay -1 until Initialize looks them up, so before that a real description cannot
  // match.
  if (description == EmergencyNumbers.stopMeasuring.load() && stop) stop();
}

std::string TSorbexModule::FatalFaultText(int description) const {
  // An empty result means the description is not fatal; OnEmergency relies on this to decide
  // whether to raise SorbexFault.
  if (description == EmergencyNumbers.dspMissing) return "SORBEX module DSP card missing ";
  if (description == EmergencyNumbers.dspProgramming) return "SORBEX module DSP card programming ";
  return {};
}

}  // namespace sorbex::ac
