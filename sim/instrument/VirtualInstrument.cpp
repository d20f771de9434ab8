/*
 * Builds and owns the simulated instrument's bus modules and signal model, and injects the faults
 * its description asks for. The constructor creates the motor, the signal model and then the AC
 * module. The signal model keeps a raw pointer to the motor, and the AC module holds a shared
 * pointer to the signal model. PowerOn applies each module's described faults before it boots, and
 * then schedules any motor emergencies. Timed faults and power changes go through ScheduleAt,
 * which records every timer id under a mutex so the destructor can cancel strikes that capture raw
 * module pointers before the modules go.
 */
#include "sim/instrument/VirtualInstrument.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Services.h"

namespace sorbex::sim::instrument {

namespace {

// The match is exact and case-sensitive, unlike the names given to ScheduleFault.
bool Has(const ModuleDescription& module, const std::string& fault) {
  return std::find(module.faults.begin(), module.faults.end(), fault) != module.faults.end();
}

// An SDO time-out that lasts: the module stops answering transfers for an hour of clock.
constexpr std::int64_t kSilenceMs = 3'600'000;
// The wait after power-on before the described motor emergencies are raised.
constexpr std::int64_t kEmergencyDelayMs = 100;

}  // namespace

VirtualInstrument::VirtualInstrument(const InstrumentDescription& description, cancomm::VirtualBus& bus,
                                     SignalModel::Reading temperatureK, SignalModel::Reading fieldOe)
    : description_(description) {
  // Without a motor, motor_ stays null, and the signal model then places the sample at the coil
  // centre.
  if (description_.motor.present) {
    modules::MotorGeometry geometry;
    geometry.topStopMm = description_.topStopMm;
    // A motor that powers up off has long let its armature down: the holder rests on the floor,
    // where the driver's origin setting of an off motor expects it.
    geometry.initialPositionMm = 0;
    modules::MotorModel model;
    model.thermal = modules::MotorThermalModel{};
    motor_ = std::make_unique<modules::MotorEmulator>(geometry, model, bus.Open(), description_.motor.node);
  }
  // The model receives motor_.get() and the default coupling, so the motor must already exist
  // here.
  signal_ = std::make_shared<SignalModel>(description_.signal, description_.sample, motor_.get(),
                                          std::move(temperatureK), std::move(fieldOe));
  if (description_.acModule.present) {
    // The AC module gets its shared pointer to the model only when it is present.
    acModule_ = std::make_unique<modules::AcModuleEmulator>(description_.acModule.node, bus.Open());
    acModule_->SetSignal(signal_);
  }
  if (description_.temperatureControl.present) {
    temperatureControl_ =
        std::make_unique<modules::TemperatureControlEmulator>(bus.Open(), description_.temperatureControl.node);
  }
}

// The AC module samples the signal model, which reads the motor: stop the module first.
VirtualInstrument::~VirtualInstrument() {
  // The emergency callback captures this, so it is cancelled before anything is reset.
  if (emergencyTimer_) platform::ProcessClock().CancelTimer(*emergencyTimer_);
  {
    std::lock_guard lock(timersMutex_);
    // The mutex keeps ScheduleAt from appending while these ids are cancelled.
    for (const platform::TimerId id : scheduled_) platform::ProcessClock().CancelTimer(id);
  }
  // The temperature control holds no signal, so it can go first. Resetting signal_ drops only this
  // owner's reference.
  temperatureControl_.reset();
  acModule_.reset();
  signal_.reset();
  motor_.reset();
}

std::function<void(double, double)> VirtualInstrument::Follower() const {
  // A weak pointer lets the callback outlive the instrument: once the model is destroyed, lock
  // yields null and the call does nothing.
  return [signal = std::weak_ptr<SignalModel>(signal_)](double temperatureK, double fieldOe) {
    if (const auto s = signal.lock()) s->Follow(temperatureK, fieldOe);
  };
}

double VirtualInstrument::StallHeightMm() const {
  // Half the holder-centre height that puts the sample at the coil centre. A coil centre of 40.1
  // mm with no offset gives 20.05 mm.
  return (description_.signal.coilCentreMm - description_.signal.sampleOffsetMm) / 2;
}

void VirtualInstrument::PowerOn() {
  if (motor_) {
    // Faults go in before the boot, so the boot state, the silence or the obstacle are in place
    // when the module starts.
    InjectMotorFaults();
    motor_->PowerOn();
    ScheduleMotorEmergencies();
  }
  if (acModule_) {
    InjectAcModuleFaults();
    acModule_->PowerOn();
  }
  if (temperatureControl_) temperatureControl_->PowerOn();
}

// Only these two are addressable by name; the temperature control and the oven are not.
const std::vector<std::string>& VirtualInstrument::ModuleNames() {
  static const std::vector<std::string> names{"ac", "motor"};
  return names;
}

modules::CanSlave* VirtualInstrument::Module(std::string_view name) {
  if (name == "ac") return acModule_.get();
  if (name == "motor") return motor_.get();
  return nullptr;
}

bool VirtualInstrument::ScheduleDrop(std::string_view name, std::int64_t atMs) {
  return SchedulePower(name, false, atMs);
}

bool VirtualInstrument::ScheduleReturn(std::string_view name, std::int64_t atMs) {
  return SchedulePower(name, true, atMs);
}

bool VirtualInstrument::SchedulePower(std::string_view name, bool on, std::int64_t atMs) {
  modules::CanSlave* module = Module(name);
  if (module == nullptr) return false;
  // The raw pointer stays usable because the destructor cancels this timer before resetting the
  // modules.
  ScheduleAt(atMs, [module, on] {
    if (on) {
      module->PowerOn();
    } else {
      module->PowerOff();
    }
  });
  return true;
}

void VirtualInstrument::ScheduleAt(std::int64_t atMs, std::function<void()> strike) {
  platform::Clock& clock = platform::ProcessClock();
  // A time already past clamps to zero delay. With atMs 900 and now 1000, the strike fires at
  // once.
  const std::int64_t delayMs = std::max<std::int64_t>(atMs - clock.NowMs(), 0);
  std::lock_guard lock(timersMutex_);
  scheduled_.push_back(clock.AddTimer(delayMs, 0, std::move(strike)));
}

const std::vector<std::string>& VirtualInstrument::ScheduledFaultNames(std::string_view module) {
  static const std::vector<std::string> ac{"RAILING", "LOST HEARTBEAT", "SDO TIMEOUT", "NULLING", "DROP"};
  static const std::vector<std::string> motor{"FOLLOWING ERROR", "ENCODER", "STALL", "SDO TIMEOUT", "DROP"};
  static const std::vector<std::string> none;
  if (module == "ac") return ac;
  if (module == "motor") return motor;
  return none;
}

bool VirtualInstrument::ScheduleFault(std::string_view module, std::string_view fault, std::int64_t atMs) {
  std::string name(fault);
  // Uppercasing lets "drop" or "Sdo Timeout" match the listed names.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const std::vector<std::string>& known = ScheduledFaultNames(module);
  // Unknown names and absent modules are rejected before any timer is added.
  if (std::find(known.begin(), known.end(), name) == known.end() || Module(module) == nullptr) return false;
  if (name == "DROP") return SchedulePower(module, false, atMs);
  if (name == "SDO TIMEOUT") {
    modules::CanSlave* slave = Module(module);
    // SDO TIMEOUT goes through the common CanSlave interface, so it serves either module.
    ScheduleAt(atMs, [slave] { slave->SetUnresponsiveForMs(kSilenceMs); });
    return true;
  }
  // After the list check, an ac name here is one of RAILING, LOST HEARTBEAT or NULLING, so exactly
  // one branch schedules.
  if (module == "ac") {
    modules::AcModuleEmulator* ac = acModule_.get();
    if (name == "RAILING") ScheduleAt(atMs, [ac] { ac->SetForcedRailing(true); });
    if (name == "LOST HEARTBEAT") ScheduleAt(atMs, [ac] { ac->SetHeartbeatIgnored(true); });
    if (name == "NULLING") ScheduleAt(atMs, [ac] { ac->SetNullingFault(true); });
    return true;
  }
  modules::MotorEmulator* motor = motor_.get();
  if (name == "FOLLOWING ERROR") ScheduleAt(atMs, [motor] { motor->RaiseFollowingError(); });
  if (name == "ENCODER") ScheduleAt(atMs, [motor] { motor->RaiseEncoderError(); });
  // A timed STALL jams the motor where it stands, while a described STALL places an obstacle at
  // StallHeightMm before power-on.
  if (name == "STALL") ScheduleAt(atMs, [motor] { motor->SetJammed(true); });
  return true;
}

void VirtualInstrument::InjectAcModuleFaults() {
  const ModuleDescription& d = description_.acModule;
  // Boot state 1 is set before PowerOn, so the module comes up in it.
  if (Has(d, "BOOT LOADER")) acModule_->SetBootState(1);
  if (Has(d, "LOST HEARTBEAT")) acModule_->SetHeartbeatIgnored(true);
  if (Has(d, "RAILING")) acModule_->SetForcedRailing(true);
  if (Has(d, "SDO TIMEOUT")) acModule_->SetUnresponsiveForMs(kSilenceMs);
}

void VirtualInstrument::InjectMotorFaults() {
  const ModuleDescription& d = description_.motor;
  if (Has(d, "BOOT LOADER")) motor_->SetBootState(1);
  if (Has(d, "SDO TIMEOUT")) motor_->SetUnresponsiveForMs(kSilenceMs);
  if (Has(d, "STALL")) motor_->SetObstacle(StallHeightMm());
}

// After the power-on has scheduled the boot, so the boot runs first even on a fast real clock
// that moves far between two calls: a boot after the emergencies would clear them.
void VirtualInstrument::ScheduleMotorEmergencies() {
  const ModuleDescription& d = description_.motor;
  const bool following = Has(d, "FOLLOWING ERROR");
  const bool encoder = Has(d, "ENCODER");
  // With neither fault described, no timer is added and emergencyTimer_ stays empty.
  if (!following && !encoder) return;
  // Captures this; the destructor cancels it through emergencyTimer_.
  emergencyTimer_ = platform::ProcessClock().AddTimer(kEmergencyDelayMs, 0, [this, following, encoder] {
    if (following) motor_->RaiseFollowingError();
    if (encoder) motor_->RaiseEncoderError();
  });
}

}  // namespace sorbex::sim::instrument
