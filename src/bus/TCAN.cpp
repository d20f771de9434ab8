/*
 * Owns one connection's module drivers and the board handle kept in the shared BusLink. Create
 * builds drivers through the factories and registers them in the link's per-node event table.
 * InitComm opens the board and hands the link to the bus callbacks, and SetOperational starts the
 * modules. Free undoes registration, drivers and board. A link handle of 0 means no open board,
 * and every failing or closing path leaves it there.
 */
#include "bus/TCAN.h"

#include "bus/BusCallbacks.h"
#include "cancomm/ZvApi.h"

namespace sorbex::bus {

// The oven events object is made here, once, so it exists before Create and survives every Free.
TCAN::TCAN(std::shared_ptr<BusLink> link, ModuleFactories factories)
    : OvenEvents(std::make_shared<OvenPdoEvents>(link)), link_(std::move(link)), factories_(std::move(factories)) {}

TCAN::~TCAN() {
  // Any exception from Free is swallowed so the destructor never throws.
  try {
    Free();
  } catch (...) {
  }
}

void TCAN::Create() {
  const services::PlatformFamily family = link_->Family();
  // Only a missing driver is made, so a second Create keeps the existing ones and just registers
  // them again.
  if (!SorbexModule && factories_.sorbex) SorbexModule = factories_.sorbex(link_);
  if (!Motor && factories_.motor) Motor = factories_.motor(link_);
  if (!Oven && factories_.oven) Oven = factories_.oven(link_, family);
  // The platform controller and the TTCM exist only on their own families, and the platform
  // controller gets no node events here.
  if (!Tamrix && family == services::PlatformFamily::Tamrix) Tamrix = std::make_shared<TTamrix>(link_);
  if (!Tcm && family == services::PlatformFamily::Brenvo) Tcm = std::make_shared<TTCM>(link_);
  const BusNodes& nodes = link_->Nodes();
  NodeEventTable& events = link_->Events();
  if (SorbexModule) events.Set(nodes.sorbex, SorbexModule);
  if (Motor) events.Set(nodes.motor, Motor);
  if (Tcm) events.Set(nodes.tcm, Tcm);
  // An oven driver receives its own process data; without one they are only recorded.
  if (Oven) {
    events.Set(nodes.oven, Oven);
  } else {
    events.Set(nodes.oven, OvenEvents);
  }
}

void TCAN::Free() {
  const BusNodes& nodes = link_->Nodes();
  NodeEventTable& events = link_->Events();
  events.Clear(nodes.sorbex, SorbexModule.get());
  events.Clear(nodes.motor, Motor.get());
  events.Clear(nodes.tcm, Tcm.get());
  events.Clear(nodes.oven, OvenEvents.get());
  events.Clear(nodes.oven, Oven.get());
  Motor.reset();
  Oven.reset();
  SorbexModule.reset();
  Tcm.reset();
  const std::uint16_t handle = link_->Handle();
  // Handle 0 means no board was opened, so there is nothing to release.
  if (!link_->Simulated(services::kSimCanLink) && handle != 0) ZV_ReleaseBoard(handle);
  // The callback thread has ended with the board: nothing reaches the link through it any more.
  if (callbacksRegistered_) {
    ClearCallbackLink(link_.get());
    callbacksRegistered_ = false;
  }
  // With handle 0 every TModule read or write returns kNoLinkStatus instead of reaching the bus.
  link_->SetHandle(0);
}

int TCAN::InitComm() {
  DeviceName = kDeviceName;
  SerialNumber.clear();
  // A simulated link gets the nonzero handle 1 so modules take it as connected, and no board or
  // callbacks are touched.
  if (link_->Simulated(services::kSimCanLink)) {
    link_->SetHandle(1);
    return 0;
  }
  std::uint16_t handle = 0;
  if (ZV_InitBoard(&handle, 0, 0, 0, 0) != 0 || handle == 0) {
    link_->SetHandle(0);
    link_->ErrorStatus(2, "Unable to initialize CAN controller (InitBoard)");
    return 1;
  }
  link_->SetHandle(handle);
  SetCallbackLink(link_);
  callbacksRegistered_ = true;
  const char* failure = nullptr;
  // InitInterface runs only after the callbacks are defined; the first failing step's text is the
  // one reported.
  if (ZV_DefineCallbacks(handle, OnProcessData, OnEmergency, OnNetworkEvent, OnSync) != 0) {
    failure = "Unable to initialize CAN controller( CallBacks)";
  } else if (ZV_InitInterface(handle, 0, 0) != 0) {
    failure = "Unable to initialize CAN controller (InitInterface)";
  }
  if (failure == nullptr) return 0;
  // A half-open board is no link: release it so every module operation sees handle 0.
  ZV_ReleaseBoard(handle);
  ClearCallbackLink(link_.get());
  callbacksRegistered_ = false;
  link_->SetHandle(0);
  link_->ErrorStatus(2, failure);
  return 1;
}

int TCAN::SetOperational() {
  if (link_->Simulated(services::kSimCanLink)) return 0;
  const int result = ZV_SetOperational(link_->Handle(), 0);
  if (result != 0) link_->ErrorStatus(2, "Unable to initialize modules (SetOperational)");
  return result;
}

}  // namespace sorbex::bus
