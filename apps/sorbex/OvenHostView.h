#pragma once
// The host's side of the sample oven for sorbex oven: the host's own temperature command and what
// the host reads back, as each family's host does it. Kelvra's host takes its text command and
// reads the channel and status the option maps for it; Tamrix's and Brenvo's call their
// automation methods, which reach the option while it redirects them. User-interface thread.
#include <cstdint>
#include <string>

#include "MeasureHost.h"

namespace sorbex::app {

struct HostReading {
  bool read = false;  // the host had a temperature to show
  double kelvin = 0;
  std::int32_t status = 0;
};

class OvenHostView {
 public:
  // mapChannel: the data channel the option maps the oven's temperature to on Kelvra.
  OvenHostView(MeasureHost& host, bool kelvra, int mapChannel);

  // The host hands its temperature commands to the option.
  bool Redirected() const;
  // The host's temperature command; an empty text when the host took it, else why not.
  std::string SetTemperature(double kelvin, double ratePerMin);
  HostReading Read() const;
  // The host's wait on the last command has ended: Kelvra's scan was released, the others read
  // the temperature stable.
  bool WaitEnded(const HostReading& reading) const;

 private:
  MeasureHost& host_;
  bool kelvra_;
  int mapChannel_;
  std::int32_t releasesBefore_ = 0;
};

// The oven module's state code in words ("Ramping", "Stable", "Error").
std::string OvenStateWord(int state);
// The host's temperature status code in words.
std::string HostStatusWord(std::int32_t status);

}  // namespace sorbex::app
