#pragma once
// The emulated motor module ("MOTOR CAN", node 10 by default). It keeps physical millimetres (0 is
// the holder tip resting on the chamber floor, up is positive) and shows the option its own scale,
// physical + an offset that a write of the position register redefines. Moves run at the set
// velocity between the floor and a top stop; a blocked move drives the current to the limit, so
// touchdowns and end stops show as stalls; a limit below what gravity needs lets the armature sink.
// Oscillation follows an amplitude write with a first-order lag; the motion results are averaged
// over the time since the last read. All motion is integrated in clock timers every kStepMs.
#include <atomic>
#include <cstdint>
#include <optional>

#include "sim/modules/CanSlave.h"
#include "sim/modules/MotorMotion.h"

namespace sorbex::sim::modules {

struct MotorGeometry {
  double topStopMm = 80;          // the armature's top stop, physical
  double initialPositionMm = 15;  // physical
  double scaleOffsetMm = 0;       // scale = physical + offset until the option redefines it
  bool startOn = false;           // state 1 holding the initial position, else off
};

// The module's temperatures, degrees Celsius: each relaxes, first-order with its own time
// constant, towards the ambient plus a rise while the module is powered, a rise with the square
// of the coil current and one with the square of the oscillation's rms speed (m/s).
struct MotorThermalModel {
  double ambientC = 25;
  double heatsinkIdleRiseC = 15;
  double boardIdleRiseC = 10;
  double heatsinkRisePerA2 = 7.5;
  double boardRisePerA2 = 5;
  double heatsinkRisePerSpeed2 = 40;
  double boardRisePerSpeed2 = 15;
  double heatsinkTimeConstantS = 300;
  double boardTimeConstantS = 120;
};

// The current model and the slow parts of the module; amperes, mm, seconds, degrees Celsius.
struct MotorModel {
  double gravityCurrent = 0.06;   // holds the armature against gravity
  double frictionCurrent = 0.005;
  double servoGainPerMm = 1.0;    // servo current per mm of error while blocked
  double currentFilterS = 0.02;   // the reported current is low-passed
  double sinkSpeed = 5;           // mm/s, off or limp
  double maxVelocity = 100;       // mm/s
  double amplitudeLagS = 0.4;
  double phaseDeg = -75;          // of the amplitude phasor in the motion results
  double ripplePerMmAt40Hz = 0.05;  // peak-to-peak current while oscillating
  // Without a thermal model the temperatures start here and only heatingPerMinute moves them;
  // with one they start at its powered, idle steady state.
  double boardTemperature = 35;
  double heatsinkTemperature = 40;
  double heatingPerMinute = 0;    // while switched on
  std::optional<MotorThermalModel> thermal;
  double initialCurrentLimit = 2;
};

class MotorEmulator final : public CanSlave, public MotorMotionSource {
 public:
  static constexpr int kNode = 10;
  static constexpr std::int64_t kStepMs = 5;
  static constexpr std::int64_t kPdoPeriodMs = 10;
  static constexpr std::uint8_t kSignature = 0x5A;
  // A tick that comes late integrates the steps it missed, at most this many.
  static constexpr std::int64_t kMaxCatchUpSteps = 1000;

  explicit MotorEmulator(std::unique_ptr<cancomm::Transport> port, int node = kNode);
  MotorEmulator(MotorGeometry geometry, std::unique_ptr<cancomm::Transport> port, int node = kNode);
  MotorEmulator(MotorGeometry geometry, MotorModel model, std::unique_ptr<cancomm::Transport> port, int node = kNode);
  ~MotorEmulator() override;

  MotorMotion Motion() const override;

  // The emulator's own view (any thread).
  double PhysicalPositionMm() const;
  double ScalePositionMm() const;
  double TargetScaleMm() const;
  double CurrentA() const;  // low-passed
  double CurrentLimitA() const;
  double AmplitudeMm() const;
  int MotorState() const;
  double ScaleOffsetMm() const;
  const MotorGeometry& Geometry() const { return geometry_; }
  // The amplitude phasor the motion results report, mm (cos, sin of the phase).
  double PhaseRad() const;

  // Fault injection.
  void FailResultsReads(int times);               // 0x6003 sub 3 aborts the next times reads
  void SetOffline(bool offline);                  // 0x6005 reads 0
  void SetObstacle(std::optional<double> heightMm);  // a ledge the holder cannot pass, physical
  // Jammed where it stands: every move stalls (the current runs to its limit) and the
  // oscillation dies away; kept across resets, like the obstacle.
  void SetJammed(bool jammed);
  // Emergencies that de-energise the motor (state 0), as the module does on a fatal fault.
  void RaiseFollowingError();
  void RaiseEncoderError();
  // Pins both readings (the thermal model no longer moves them), across resets too.
  void SetTemperatures(double boardC, double heatsinkC);
  double BoardTemperatureC() const;
  double HeatsinkTemperatureC() const;

 protected:
  void OnReset() override;
  void OnPowerOff() override;

 private:
  struct State;
  void Build();
  void Tick();
  // One step of the temperatures; under motorMutex_.
  void Heat(double dt, bool powered);
  // Back to the power-on state; a reset keeps the armature where it is.
  void ResetMotion(bool keepPosition, bool on);
  void RaiseFatal(const char* code);
  std::uint32_t ReadMotorObject(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& out);
  std::uint32_t WriteMotorObject(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> value);

  const MotorGeometry geometry_;
  const MotorModel model_;
  mutable std::mutex motorMutex_;  // taken after the slave's lock, never before it
  std::unique_ptr<State> s_;
  std::int64_t lastTickUs_ = 0;  // clock time the integration has reached (under motorMutex_)
  std::atomic<bool> booted_{false};
};

}  // namespace sorbex::sim::modules
