#pragma once
// The emulated modules answer in real time however fast the clock runs. While a RealTimeBus lives,
// boards opened keep their transfer time-outs and heartbeat watches in real seconds rather than in
// the clock's, and the emulated modules watch the option's heartbeat the same way, so a busy
// machine's scheduling delays at a fast clock are not taken for silent nodes.

namespace sorbex::app {

class RealTimeBus {
 public:
  RealTimeBus();
  ~RealTimeBus();
  RealTimeBus(const RealTimeBus&) = delete;
  RealTimeBus& operator=(const RealTimeBus&) = delete;
};

}  // namespace sorbex::app
