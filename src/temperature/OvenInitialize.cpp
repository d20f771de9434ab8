// The oven module's initialisation, the same in both families.
#include "cancomm/ZvApi.h"
#include "temperature/OvenModule.h"

namespace sorbex::temperature {

// When simulated, the bus is skipped entirely: the names say Simulating, the maximum falls back to
// DefaultMaxTemp and the oven is selected.
int TOvenHWBase::Initialize(int canId) {
  nodeId = canId;
  DeviceName = kDeviceName;
  HardwareVersion = SoftwareVersion = "unknown";
  if (SimulatedOven()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    UsingPDOs = false;
    Redirecting = false;
    MapChannel = kMapChannel;
    OvenMaxTemp = DefaultMaxTemp;
    SelectOven(true);
    return 0;
  }
  if (const int r = ProbeNode(); r != 0) return r;
  OvenAlive = true;
  if (const int r = ZV_SetOperational(Link().Handle(), static_cast<std::uint8_t>(nodeId)); r != 0) {
    ErrorStatus(2, "Unable to initialize Oven module (SetOperational)");
    return r;
  }
  int state = 0;
  if (const int r = ReadSDO(oven_param::kState, state); r != 0) {
    ErrorStatus(2, "Unable to determine oven status.");
    return r;
  }
  // A module in its error state is a heater out of control: nothing more is done with it.
  if (state == oven_state::kError) {
    ErrorStatus(2, "Oven is in error state, cannot continue.");
    // These heater writes are not checked; the result is 1 whatever they return.
    SendSDO(oven_param::kMoveToTarget, 0);
    SendSDO(oven_param::kHeaterMode, 0);
    return 1;
  }
  // The range is read before the writes below, and a failed read takes defaults without stopping
  // the initialisation.
  ReadRange();
  const std::pair<int, const char*> steps[] = {
      {oven_param::kHeaterMode, "Unable to initialize oven heater, oven cannot continue."},
      {oven_param::kMoveToTarget, "Unable to initialize oven move to target state, oven cannot continue."},
      {oven_param::kSetPoint, "Unable to initialize oven temp set point, oven cannot continue."},
      {oven_param::kApproach, "Unable to initialize oven approach mode, oven cannot continue."},
      {oven_param::kRate, "Unable to initialize oven rate, oven cannot continue."},
      {oven_param::kHeartbeatTimeout, "Unable to set timeout for reverse heartbeat, oven cannot continue."}};
  // Paired by index with steps: heater mode 0, move-to-target 0, set point 300 K, approach 0, rate
  // 20 and heartbeat timeout 20. Reordering one array without the other writes values to the wrong
  // parameters. The first refused write stops the rest.
  const double values[] = {0, 0, 300, 0, 20, 20};
  for (int i = 0; i < 6; ++i) {
    if (const int r = SendSDO(steps[i].first, values[i]); r != 0) {
      ErrorStatus(2, steps[i].second);
      return r;
    }
  }
  UsingPDOs = false;
  Redirecting = false;
  MapChannel = kMapChannel;
  ReloadDescriptionsAndSrom();
  // PDOsCreated stays set until EndShutDown clears it, so a repeated initialisation does not
  // create the PDO again.
  if (!PDOsCreated) {
    if (const int r = CreatePDOs(); r != 0) {
      ErrorStatus(2, "Unable to create oven PDOs, oven cannot continue.");
      return r;
    }
    PDOsCreated = true;
  }
  // The oven is selected only after every step succeeded; an earlier return leaves the label
  // unchanged.
  SelectOven(true);
  return 0;
}

}  // namespace sorbex::temperature
