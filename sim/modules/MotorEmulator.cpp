/*
 * Emulates a motor module on a CanSlave. Build routes SDO reads and writes of its indices to
 * ReadMotorObject and WriteMotorObject, which read and change one State under motorMutex_. Tick is
 * rescheduled on the process clock every kStepMs. It moves the armature toward its target and runs
 * the oscillation, current, ripple and temperatures. It also fills the motion-results window and
 * emits PDO 1. Positions are held in physical mm, with the scale adding offset, and the dictionary
 * carries mm values divided by 1000. Calls into the slave (Powered, SendPdo, Schedule,
 * RaiseEmergency) are made outside motorMutex_.
 */
#include "sim/modules/MotorEmulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <numbers>

#include "cancomm/CanFrame.h"
#include "cancomm/SdoAbort.h"
#include "platform/Services.h"

namespace sorbex::sim::modules {

namespace abort = cancomm::abort;

namespace {

constexpr std::uint16_t kIdentityObjects[] = {0x6000, 0x6001, 0x6002, 0x6003, 0x6005, 0x6007,
                                              0x600B, 0x600E, 0x6012, 0x6013, 0x5D01, 0x5D02,
                                              0x5D03, 0x5D04};

// Writes the bit pattern of the value, narrowed to a float, with PutU32.
std::vector<std::uint8_t> Real32(double v) {
  std::vector<std::uint8_t> out(4);
  cancomm::PutU32(out.data(), std::bit_cast<std::uint32_t>(static_cast<float>(v)));
  return out;
}

// Low byte first, truncated to the given length: Unsigned(0x185, 4) gives 85 01 00 00, and
// Unsigned(0x185, 1) gives just 85.
std::vector<std::uint8_t> Unsigned(std::uint64_t v, std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
  return out;
}

// A written value: a float of 4 bytes, else an unsigned integer of its length.
bool AsReal(std::span<const std::uint8_t> v, double& out) {
  // Any length other than 4 is refused, and so are NaN and infinite floats. Callers turn a refusal
  // into a length or range abort.
  if (v.size() != 4) return false;
  out = static_cast<double>(std::bit_cast<float>(cancomm::GetU32(v.data())));
  return std::isfinite(out);
}

std::uint64_t AsUnsigned(std::span<const std::uint8_t> v) {
  std::uint64_t out = 0;
  // Little-endian, counting at most the first 8 bytes. An empty value reads 0.
  for (std::size_t i = 0; i < v.size() && i < 8; ++i) out |= std::uint64_t{v[i]} << (8 * i);
  return out;
}

}  // namespace

// The motor's whole emulated state, replaced as a unit by ResetMotion. state is the mode word of
// 0x6000 sub 1: 0 is off and 2 oscillates. 0x6002 sub 1 takes a frequency only in 255. Any state
// but 0 drives toward target.
struct MotorEmulator::State {
  int state = 0;
  double pos = 0;      // physical, mm
  double target = 0;   // physical, mm
  double offset = 0;   // scale - physical
  double velocity = 0; // mm/s, the last step's
  double velocityLimit = 10;  // mm/s, from 0x6001 sub 2
  double acceleration = 100;
  double amplitudeSet = 0;    // mm
  double amplitude = 0;       // mm, actual
  double frequency = 40;
  double oscillationPhase = 0;  // rad, of the instantaneous displacement
  double currentLimit = 2;
  double current = 0;           // low-passed
  double ripple = 0;            // peak-to-peak
  double maxFollowError = 30;
  double boardC = 35, sinkC = 40;
  bool temperaturesPinned = false;
  std::uint8_t pdoType = 254;
  std::uint32_t pdoId = 0;
  bool offline = false;
  int failResults = 0;
  // A height in physical mm that bounds travel from one side. ResetMotion carries it over, as it
  // does jammedAt.
  std::optional<double> obstacle;
  bool obstacleAbove = false;  // the side is fixed when the obstacle appears
  std::optional<double> jammedAt;  // the armature cannot leave this physical position
  std::int64_t sinceLastPdoMs = 0;
  // The motion-results window.
  double windowS = 0, sumA = 0, sumA2 = 0;
  // Stored and read back without meaning to the emulator.
  std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>> plain;
};

// Delegates with the default geometry and model.
MotorEmulator::MotorEmulator(std::unique_ptr<cancomm::Transport> port, int node)
    : MotorEmulator(MotorGeometry{}, MotorModel{}, std::move(port), node) {}

MotorEmulator::MotorEmulator(MotorGeometry geometry, std::unique_ptr<cancomm::Transport> port, int node)
    : MotorEmulator(geometry, MotorModel{}, std::move(port), node) {}

MotorEmulator::MotorEmulator(MotorGeometry geometry, MotorModel model, std::unique_ptr<cancomm::Transport> port,
                             int node)
    : CanSlave(node, std::move(port)), geometry_(geometry), model_(model), s_(std::make_unique<State>()) {
  SetIdentity("Ostrel Motor Module", "Rev A", "02.03.07");
  SetDescriptions({"{1,0} Power on", "{7,20} Compliance high", "{7,21} Compliance low", "{8,0} Encoder error",
                   "{8,1} Following error %ld"});
  SetCalibrationList(1, {CalibrationEntry::Text("HEADER:SERIAL_NUMBER", "M0815"),
                         CalibrationEntry::Float("LIMITS:CURRENT_MAX", 2.0f),
                         CalibrationEntry::Float("LIMITS:Z_MAX", 65.0f), CalibrationEntry::Float("LIMITS:DZ_MAX", 75.0f)});
  // s_ already exists here, so ResetMotion copies its empty obstacle and jam. The motor starts on
  // only if geometry_.startOn.
  ResetMotion(false, geometry_.startOn);
  Build();
  // Tick counts catch-up steps from this time, so the first Tick measures from construction.
  lastTickUs_ = platform::ProcessClock().NowUs();
  Schedule(kStepMs, [this] { Tick(); });
}

MotorEmulator::~MotorEmulator() { Shutdown(); }

// With keepPosition, the position, the temperatures and their pin carry over. Otherwise the
// position is the configured start clamped to 0..topStopMm. The temperatures then start idle-warm
// from the thermal model, or at the model's fixed values. Target equals position, so nothing moves
// at once.
void MotorEmulator::ResetMotion(bool keepPosition, bool on) {
  std::lock_guard lock(motorMutex_);
  State fresh;
  fresh.pos = keepPosition ? s_->pos : std::clamp(geometry_.initialPositionMm, 0.0, geometry_.topStopMm);
  fresh.target = fresh.pos;
  fresh.offset = geometry_.scaleOffsetMm;
  fresh.state = on ? 1 : 0;
  fresh.currentLimit = model_.initialCurrentLimit;
  if (keepPosition) {
    // A reset changes nothing physical: the module is as warm as it was.
    fresh.boardC = s_->boardC;
    fresh.sinkC = s_->sinkC;
    fresh.temperaturesPinned = s_->temperaturesPinned;
  } else if (model_.thermal) {
    const MotorThermalModel& t = *model_.thermal;
    fresh.boardC = t.ambientC + t.boardIdleRiseC;
    fresh.sinkC = t.ambientC + t.heatsinkIdleRiseC;
  } else {
    fresh.boardC = model_.boardTemperature;
    fresh.sinkC = model_.heatsinkTemperature;
  }
  // The transmit identifier starts at 0x180 + node, e.g. 0x185 for node 5. The transmission type
  // starts at 254, so Tick sends no PDO until 0x1800 sub 2 is written 255.
  fresh.pdoId = 0x180u + static_cast<std::uint32_t>(Node());
  if (s_) {
    fresh.obstacle = s_->obstacle;
    fresh.obstacleAbove = s_->obstacleAbove;
    fresh.jammedAt = s_->jammedAt;
  }
  *s_ = std::move(fresh);
}

void MotorEmulator::Build() {
  // Each listed index and 0x1800 gets one handler pair, so every subindex of those indices goes to
  // the motor's own read and write.
  Locked([this](ObjectDictionary& d) {
    for (const std::uint16_t index : kIdentityObjects) {
      d.SetHandler(index, {[this, index](std::uint8_t sub, std::vector<std::uint8_t>& out) {
                             return ReadMotorObject(index, sub, out);
                           },
                           [this, index](std::uint8_t sub, std::span<const std::uint8_t> value) {
                             return WriteMotorObject(index, sub, value);
                           }});
    }
    d.SetHandler(0x1800, {[this](std::uint8_t sub, std::vector<std::uint8_t>& out) {
                            return ReadMotorObject(0x1800, sub, out);
                          },
                          [this](std::uint8_t sub, std::span<const std::uint8_t> value) {
                            return WriteMotorObject(0x1800, sub, value);
                          }});
  });
}

std::uint32_t MotorEmulator::ReadMotorObject(std::uint16_t index, std::uint8_t sub, std::vector<std::uint8_t>& out) {
  std::lock_guard lock(motorMutex_);
  State& s = *s_;
  const auto key = std::make_pair(index, sub);
  // Each case builds live values. A subindex a case does not handle falls through to the stored
  // plain values, then to the zero defaults.
  switch (index) {
    case 0x6000:
      // The comma form stores the encoding in out and returns 0, meaning no abort.
      if (sub == 1) return out = Unsigned(static_cast<std::uint64_t>(s.state), 1), 0u;
      if (sub == 2) return out = Real32((s.pos + s.offset) / 1000), 0u;
      break;
    case 0x6001:
      if (sub == 2) return out = Real32(s.velocityLimit / 1000), 0u;
      if (sub == 3) return out = Real32((s.target + s.offset) / 1000), 0u;
      if (sub == 4) return out = Real32((s.pos + s.offset) / 1000), 0u;
      if (sub == 5) {
        // Travelling means switched on and more than 0.01 mm from the target.
        const bool travelling = s.state != 0 && std::fabs(s.target - s.pos) > 0.01;
        return out = Unsigned(travelling ? 1 : 0, 1), 0u;
      }
      if (sub == 1) return out = Real32(s.acceleration / 1000), 0u;
      break;
    case 0x6002:
      if (sub == 1) return out = Real32(s.frequency), 0u;
      if (sub == 2) return out = Real32(s.amplitude / 1000), 0u;
      break;
    case 0x6003:
      if (sub == 3) {
        // Each injected failure aborts one read with kHardware and leaves the window intact.
        if (s.failResults > 0) {
          --s.failResults;
          return abort::kHardware;
        }
        // An empty window uses the present amplitude for both means and reports 0 cycles.
        // Otherwise, 0.5 s at 40 Hz gives round(20) = 20 cycles.
        const double meanA = s.windowS > 0 ? s.sumA / s.windowS : s.amplitude;
        const double meanA2 = s.windowS > 0 ? s.sumA2 / s.windowS : s.amplitude * s.amplitude;
        const double cycles = s.windowS > 0 ? std::round(s.frequency * s.windowS) : 0;
        const double phase = model_.phaseDeg * std::numbers::pi / 180;
        out.assign(20, 0);
        auto put = [&out](std::size_t at, double v) {
          cancomm::PutU32(out.data() + at, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        };
        // In-phase and quadrature of the mean amplitude at the model's phase, then the mean square
        // split by cos² and sin². The cycle count is clamped to 16 bits.
        put(0, meanA / 1000 * std::cos(phase));
        put(4, meanA / 1000 * std::sin(phase));
        put(8, meanA2 / 1e6 * std::cos(phase) * std::cos(phase));
        put(12, meanA2 / 1e6 * std::sin(phase) * std::sin(phase));
        cancomm::PutU16(out.data() + 16, static_cast<std::uint16_t>(std::clamp(cycles, 0.0, 65535.0)));
        out[18] = 0;
        out[19] = kSignature;
        // A successful read empties the window, so the next block covers only the time after this
        // read.
        s.windowS = s.sumA = s.sumA2 = 0;
        return 0u;
      }
      break;
    case 0x6005:
      // Every subindex of 0x6005 reads the online flag as two bytes, 0 after SetOffline(true).
      // Values written there are stored but never read back.
      return out = Unsigned(s.offline ? 0 : 1, 2), 0u;
    case 0x600B:
      if (sub == 1) return out = Real32(s.maxFollowError), 0u;
      if (sub == 2) return out = Real32(s.currentLimit), 0u;
      break;
    case 0x6013:
      if (sub == 3) return out = Real32(s.ripple), 0u;
      if (sub == 4) return out = Real32(s.current), 0u;
      break;
    case 0x5D01:
      if (sub == 4) return out = Real32(s.boardC), 0u;
      if (sub == 12) return out = Real32(s.sinkC), 0u;
      break;
    case 0x1800:
      if (sub == 1) return out = Unsigned(s.pdoId, 4), 0u;
      if (sub == 2) return out = Unsigned(s.pdoType, 1), 0u;
      break;
    default:
      break;
  }
  // Writes the switch did not take are kept in plain and read back byte for byte, ahead of the
  // zero defaults.
  if (const auto it = s.plain.find(key); it != s.plain.end()) {
    out = it->second;
    return 0u;
  }
  // The dictionary's other entries read as zeros of their size until written.
  static const std::map<std::pair<std::uint16_t, std::uint8_t>, std::size_t> kOthers = {
      {{0x6000, 4}, 4}, {{0x6001, 6}, 1}, {{0x6002, 4}, 2}, {{0x6003, 1}, 1}, {{0x6003, 2}, 2},
      {{0x6003, 5}, 1}, {{0x6003, 6}, 2}, {{0x6003, 7}, 1}, {{0x6003, 8}, 1}, {{0x6007, 1}, 4},
      {{0x6007, 2}, 4}, {{0x6007, 3}, 4}, {{0x6007, 4}, 4}, {{0x6007, 5}, 4}, {{0x600E, 0}, 1},
      {{0x6012, 1}, 1}, {{0x6012, 4}, 1}, {{0x5D02, 11}, 1}, {{0x5D03, 11}, 4}, {{0x5D04, 11}, 4}};
  // Listed entries of a handled index read as zeros of their size. Anything else aborts with
  // kNoSubindex.
  if (const auto it = kOthers.find(key); it != kOthers.end()) {
    out.assign(it->second, 0);
    return 0u;
  }
  return abort::kNoSubindex;
}

std::uint32_t MotorEmulator::WriteMotorObject(std::uint16_t index, std::uint8_t sub, std::span<const std::uint8_t> value) {
  std::lock_guard lock(motorMutex_);
  State& s = *s_;
  double real = 0;
  switch (index) {
    case 0x6000:
      if (sub == 1) {
        // The mode word must be exactly one byte.
        if (value.size() != 1) return abort::kLengthMismatch;
        const int next = value[0];
        // Only 0, 1, 2 and 255 are accepted. Any other value aborts with kValueRange and leaves
        // the state as it was.
        if (next != 0 && next != 1 && next != 2 && next != 255) return abort::kValueRange;
        // Switching on from off holds the present position instead of running to an old target.
        if (s.state == 0 && next != 0) s.target = s.pos;  // switched on: hold where it is
        // Entering state 2 from another state starts a new results window.
        if (next == 2 && s.state != 2) s.windowS = s.sumA = s.sumA2 = 0;
        s.state = next;
        return 0u;
      }
      if (sub == 2) {
        if (!AsReal(value, real)) return abort::kLengthMismatch;
        // Re-zeroes the scale. With the armature at 10 mm, writing 0.025 sets offset to 25 - 10 =
        // 15, and the scale then reads 0.025.
        s.offset = real * 1000 - s.pos;  // the present position gets the written value
        return 0u;
      }
      break;
    case 0x6001:
      // Every subindex of 0x6001 must carry a 4-byte finite float; this is checked before the
      // subindex is looked at.
      if (!AsReal(value, real)) return abort::kLengthMismatch;
      if (sub == 1) return s.acceleration = real * 1000, 0u;
      if (sub == 2) return s.velocityLimit = real * 1000, 0u;
      // The target is stored physical: the scale value times 1000, minus offset.
      if (sub == 3) return s.target = real * 1000 - s.offset, 0u;
      if (sub == 4 || sub == 5) return abort::kReadOnly;
      break;
    case 0x6002:
      if (sub == 1) {
        // A new frequency is taken only while the module is set to receive it.
        if (s.state != 255) return abort::kDeviceState;
        // A zero, negative or unreadable frequency aborts with kValueRange.
        if (!AsReal(value, real) || real <= 0) return abort::kValueRange;
        s.frequency = real;
        return 0u;
      }
      if (sub == 2) {
        if (!AsReal(value, real)) return abort::kLengthMismatch;
        // Negative amplitudes become 0, and any new amplitude restarts the results window.
        s.amplitudeSet = std::max(real * 1000, 0.0);
        s.windowS = s.sumA = s.sumA2 = 0;
        return 0u;
      }
      break;
    case 0x6003:
      if (sub == 3) return abort::kReadOnly;
      break;
    case 0x600B:
      if (!AsReal(value, real)) return abort::kLengthMismatch;
      if (sub == 1) return s.maxFollowError = real, 0u;
      // currentLimit is clamped at 0, while maxFollowError is kept as written.
      if (sub == 2) return s.currentLimit = std::max(real, 0.0), 0u;
      break;
    case 0x6005:
      // The controller store command; the module stays alive whatever is written.
      s.plain[{index, sub}] = std::vector<std::uint8_t>(value.begin(), value.end());
      return 0u;
    case 0x6013:
    case 0x5D01:
      return abort::kReadOnly;
    case 0x1800:
      // Any length is accepted and read little-endian. Writing 255 to sub 2 starts the periodic
      // PDO in Tick.
      if (sub == 1) return s.pdoId = static_cast<std::uint32_t>(AsUnsigned(value)), 0u;
      if (sub == 2) return s.pdoType = static_cast<std::uint8_t>(AsUnsigned(value)), 0u;
      break;
    default:
      break;
  }
  // All other subindices of the handled indices are accepted and kept byte for byte.
  s.plain[{index, sub}] = std::vector<std::uint8_t>(value.begin(), value.end());
  return 0u;
}

void MotorEmulator::Tick() {
  constexpr double dt = static_cast<double>(kStepMs) / 1000;
  std::optional<std::array<std::uint8_t, 8>> pdo;
  // On a real clock at high speed a busy machine delays the timer: the motion must still follow
  // the clock, or moves miss deadlines the clock sets.
  const std::int64_t nowUs = platform::ProcessClock().NowUs();
  const bool powered = Powered();  // the slave's lock, before motorMutex_
  {
    std::lock_guard lock(motorMutex_);
    const std::int64_t stepUs = kStepMs * 1000;
    // Runs as many whole steps as have elapsed, at least one and at most kMaxCatchUpSteps. After
    // 2.5 steps' time it runs 2 and keeps the half step for the next Tick. At the cap the backlog
    // is dropped and timing restarts from now.
    const std::int64_t steps = std::clamp<std::int64_t>((nowUs - lastTickUs_) / stepUs, 1, kMaxCatchUpSteps);
    lastTickUs_ = steps == kMaxCatchUpSteps ? nowUs : lastTickUs_ + steps * stepUs;
    for (std::int64_t i = 0; i < steps; ++i) {
      State& s = *s_;
      const MotorModel& m = model_;
      // The oscillation follows its set amplitude with a first-order lag.
      const double wanted = s.state == 2 && !s.jammedAt ? s.amplitudeSet : 0;
      // A first-order lag toward wanted with time constant amplitudeLagS. It snaps once within
      // 1e-6 mm, so it reaches exactly 0 or the set value.
      s.amplitude += (wanted - s.amplitude) * (1 - std::exp(-dt / m.amplitudeLagS));
      if (std::fabs(s.amplitude - wanted) < 1e-6) s.amplitude = wanted;
      const double a = s.state == 2 ? s.amplitude : 0;
      // The bounds keep the oscillation of amplitude a inside 0..topStopMm. An obstacle narrows,
      // by a, the side it was set on. upper never falls below lower, and a jam pins both to the
      // jammed position.
      double lower = a;
      double upper = geometry_.topStopMm - a;
      if (s.obstacle) {
        if (s.obstacleAbove) upper = std::min(upper, *s.obstacle - a);
        else lower = std::max(lower, *s.obstacle + a);
      }
      upper = std::max(upper, lower);
      if (s.jammedAt) lower = upper = *s.jammedAt;
      const double before = s.pos;
      double raw = 0;
      if (s.state == 0) {
        // Off: the armature sinks at sinkSpeed, stops at lower unless already below it, and is
        // never above upper.
        s.pos = std::clamp(s.pos - m.sinkSpeed * dt, std::min(lower, s.pos), upper);
        raw = 0;
      } else if (s.currentLimit < m.gravityCurrent) {
        // Too weak to hold: it sinks while the servo pushes up at its limit.
        s.pos = std::max(std::min(lower, s.pos), s.pos - m.sinkSpeed * dt);
        raw = s.currentLimit;
      } else {
        const double v = std::clamp(s.velocityLimit, 0.0, m.maxVelocity);
        // Moves toward the target by at most the velocity limit, capped at maxVelocity, per step.
        const double step = std::clamp(s.target - s.pos, -v * dt, v * dt);
        const double free = s.pos + step;
        s.pos = std::clamp(free, lower, upper);
        // Blocked when the bounds cut the step. The servo term then grows with the distance left,
        // and the total is limited to plus or minus currentLimit.
        const bool blocked = std::fabs(s.pos - free) > 1e-9;
        const double moving = (s.pos - before) / dt;
        const double friction = moving > 1e-9 ? m.frictionCurrent : (moving < -1e-9 ? -m.frictionCurrent : 0);
        const double servo = blocked ? m.servoGainPerMm * (s.target - s.pos) : 0;
        raw = std::clamp(m.gravityCurrent + friction + servo, -s.currentLimit, s.currentLimit);
      }
      s.velocity = (s.pos - before) / dt;
      // The reported current follows raw through a first-order filter with time constant
      // currentFilterS.
      s.current += (raw - s.current) * (1 - std::exp(-dt / m.currentFilterS));
      const double f = s.frequency;
      // Peak-to-peak ripple scales with amplitude and with frequency squared: at 80 Hz it is four
      // times its 40 Hz value.
      s.ripple = a * m.ripplePerMmAt40Hz * (f / 40) * (f / 40);
      if (s.state == 2) {
        // The phase and the results window advance only while oscillating.
        s.oscillationPhase = std::fmod(s.oscillationPhase + 2 * std::numbers::pi * f * dt, 2 * std::numbers::pi);
        s.windowS += dt;
        s.sumA += a * dt;
        s.sumA2 += a * a * dt;
      }
      Heat(dt, powered);
      s.sinceLastPdoMs += kStepMs;
      // With transmission type 255, a PDO is built every kPdoPeriodMs of emulated time. It holds
      // the current and the instantaneous scale position divided by 1000, both as floats. In a
      // catch-up run only the last one built is sent.
      if (s.pdoType == 255 && s.sinceLastPdoMs >= kPdoPeriodMs) {
        s.sinceLastPdoMs = 0;
        const double now = s.pos + s.offset + a * std::sin(s.oscillationPhase);
        std::array<std::uint8_t, 8> data{};
        cancomm::PutU32(data.data(), std::bit_cast<std::uint32_t>(static_cast<float>(s.current)));
        cancomm::PutU32(data.data() + 4, std::bit_cast<std::uint32_t>(static_cast<float>(now / 1000)));
        pdo = data;
      }
    }
  }
  // Sent after motorMutex_ is released. Per CanSlave, SendPdo sends nothing unless the module is
  // operational and the PDO enabled.
  if (pdo) SendPdo(1, *pdo);
  // Rescheduling at the end keeps the loop going for as long as Schedule still runs its work.
  Schedule(kStepMs, [this] { Tick(); });
}

// Called from Tick under motorMutex_, and pinned temperatures never change. With a thermal model,
// each temperature relaxes toward ambient plus its idle rise (only while powered) plus terms in
// squared current and squared oscillation speed. A non-positive time constant jumps straight to
// the target.
void MotorEmulator::Heat(double dt, bool powered) {
  State& s = *s_;
  if (s.temperaturesPinned) return;
  if (model_.thermal) {
    const MotorThermalModel& t = *model_.thermal;
    // Ripple is peak-to-peak, and a sine's rms is that over 2√2: 0.4 A gives about 0.141 A.
    const double rippleRms = s.ripple / (2 * std::numbers::sqrt2);
    const double amps2 = s.current * s.current + rippleRms * rippleRms;
    const double amplitude = s.state == 2 ? s.amplitude : 0;
    // The rms speed of a sine of amplitude A mm at f Hz is 2πfA/√2, divided by 1000.
    const double speedRms = 2 * std::numbers::pi * s.frequency * amplitude / std::numbers::sqrt2 / 1000;
    const double speed2 = speedRms * speedRms;
    const double idle = powered ? 1 : 0;
    auto relax = [dt](double& value, double target, double tau) {
      value += (target - value) * (tau > 0 ? 1 - std::exp(-dt / tau) : 1);
    };
    const double sink = t.ambientC + idle * t.heatsinkIdleRiseC + t.heatsinkRisePerA2 * amps2 +
                        t.heatsinkRisePerSpeed2 * speed2;
    const double board =
        t.ambientC + idle * t.boardIdleRiseC + t.boardRisePerA2 * amps2 + t.boardRisePerSpeed2 * speed2;
    relax(s.sinkC, sink, t.heatsinkTimeConstantS);
    relax(s.boardC, board, t.boardTimeConstantS);
  }
  // With or without a thermal model, a switched-on motor also warms linearly by heatingPerMinute.
  if (s.state != 0) {
    s.boardC += model_.heatingPerMinute * dt / 60;
    s.sinkC += model_.heatingPerMinute * dt / 60;
  }
}

// A snapshot taken under one lock. The amplitude counts only in state 2.
MotorMotion MotorEmulator::Motion() const {
  std::lock_guard lock(motorMutex_);
  MotorMotion m;
  m.state = s_->state;
  m.centreMm = s_->pos;
  m.amplitudeMm = s_->state == 2 ? s_->amplitude : 0;
  m.frequencyHz = s_->frequency;
  m.phaseRad = model_.phaseDeg * std::numbers::pi / 180;
  return m;
}

double MotorEmulator::PhysicalPositionMm() const {
  std::lock_guard lock(motorMutex_);
  return s_->pos;
}
double MotorEmulator::ScalePositionMm() const {
  std::lock_guard lock(motorMutex_);
  return s_->pos + s_->offset;
}
double MotorEmulator::TargetScaleMm() const {
  std::lock_guard lock(motorMutex_);
  return s_->target + s_->offset;
}
double MotorEmulator::CurrentA() const {
  std::lock_guard lock(motorMutex_);
  return s_->current;
}
double MotorEmulator::CurrentLimitA() const {
  std::lock_guard lock(motorMutex_);
  return s_->currentLimit;
}
double MotorEmulator::AmplitudeMm() const {
  std::lock_guard lock(motorMutex_);
  return s_->amplitude;
}
int MotorEmulator::MotorState() const {
  std::lock_guard lock(motorMutex_);
  return s_->state;
}
double MotorEmulator::ScaleOffsetMm() const {
  std::lock_guard lock(motorMutex_);
  return s_->offset;
}
double MotorEmulator::PhaseRad() const { return model_.phaseDeg * std::numbers::pi / 180; }

void MotorEmulator::FailResultsReads(int times) {
  std::lock_guard lock(motorMutex_);
  // Negative counts become 0.
  s_->failResults = std::max(times, 0);
}

void MotorEmulator::SetOffline(bool offline) {
  std::lock_guard lock(motorMutex_);
  s_->offline = offline;
}

void MotorEmulator::SetObstacle(std::optional<double> heightMm) {
  std::lock_guard lock(motorMutex_);
  s_->obstacle = heightMm;
  // The side is fixed now: an obstacle above the present position limits upward travel, else
  // downward. At 20 mm, an obstacle at 30 is above.
  s_->obstacleAbove = heightMm && s_->pos < *heightMm;
}

void MotorEmulator::SetJammed(bool jammed) {
  std::lock_guard lock(motorMutex_);
  // Pins the armature where it is now. While jammed, the wanted amplitude in Tick is 0.
  s_->jammedAt = jammed ? std::optional<double>(s_->pos) : std::nullopt;
}

void MotorEmulator::SetTemperatures(double boardC, double heatsinkC) {
  std::lock_guard lock(motorMutex_);
  s_->boardC = boardC;
  s_->sinkC = heatsinkC;
  // Heat leaves pinned values alone, and OnReset's ResetMotion keeps the pin.
  s_->temperaturesPinned = true;
}

double MotorEmulator::BoardTemperatureC() const {
  std::lock_guard lock(motorMutex_);
  return s_->boardC;
}

double MotorEmulator::HeatsinkTemperatureC() const {
  std::lock_guard lock(motorMutex_);
  return s_->sinkC;
}

// Switches the motor off, then raises emergency 0xFF00 with the 1-based description line of code,
// e.g. 5 for "{8,1}". motorMutex_ is released before the call into the slave.
void MotorEmulator::RaiseFatal(const char* code) {
  {
    std::lock_guard lock(motorMutex_);
    s_->state = 0;
  }
  RaiseEmergency(0xFF00, static_cast<std::uint8_t>(DescriptionNumber(code)), {0, 0, 0, 0, 0});
}

void MotorEmulator::RaiseFollowingError() { RaiseFatal("{8,1}"); }
void MotorEmulator::RaiseEncoderError() { RaiseFatal("{8,0}"); }

// Without power the armature is let go.
void MotorEmulator::OnPowerOff() {
  std::lock_guard lock(motorMutex_);
  s_->state = 0;
}

void MotorEmulator::OnReset() {
  // The first boot comes up as constructed; a later reset leaves the motor off.
  ResetMotion(true, !booted_.exchange(true) && geometry_.startOn);
}

}  // namespace sorbex::sim::modules
