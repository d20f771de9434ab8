#pragma once
// What the emulated motor tells the rest of the virtual instrument about where the sample holder
// is. Positions are physical millimetres: 0 is the holder tip resting on the chamber floor, up is
// positive. The motor's own scale is physical + an offset that the option redefines.
namespace sorbex::sim::modules {

struct MotorMotion {
  int state = 0;             // 0 off, 1 on, 2 oscillating, 255 frequency change
  double centreMm = 0;       // oscillation centre (the position when not oscillating)
  double amplitudeMm = 0;    // actual oscillation amplitude
  double frequencyHz = 0;
  double phaseRad = 0;       // phase of the amplitude phasor the motion results report
};

class MotorMotionSource {
 public:
  virtual ~MotorMotionSource() = default;
  // Safe from any thread.
  virtual MotorMotion Motion() const = 0;
};

}  // namespace sorbex::sim::modules
