#pragma once
// The CAN link of one connection: creates the module drivers, opens and releases the board, starts
// the modules, raw transfers, and the emergency check with its fatal-fault handling.
//
// The connect sequence (main window): make a TCAN with the option's BusLink and the module
// factories, Create, InitComm, initialise the platform controller (Tamrix), the motor, the AC
// module, the oven, SetOperational when a module came up, then CheckEmergencies(0) after the
// initialisation and on every poll tick. Deactivation: CheckEmergencies(2), then
// StopEmergencyChecks. Disconnection: Free (or destroy the object).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bus/BusLink.h"
#include "bus/OvenPdoEvents.h"
#include "bus/TModule.h"
#include "bus/TTCM.h"
#include "bus/TTamrix.h"

namespace sorbex::bus {

// How Create makes the drivers built elsewhere; a missing factory makes no module.
struct ModuleFactories {
  std::function<std::shared_ptr<TModule>(const std::shared_ptr<BusLink>&)> sorbex;  // TSorbexModule
  std::function<std::shared_ptr<TModule>(const std::shared_ptr<BusLink>&)> motor;   // TMotor
  // TTamrixOven on the Tamrix and Brenvo families, TKelvraOven otherwise.
  std::function<std::shared_ptr<TModule>(const std::shared_ptr<BusLink>&, services::PlatformFamily)> oven;
};

class TCAN {
 public:
  static constexpr const char* kDeviceName = "Ostrel USB CAN Interface";
  // Passes of one emergency check; what is left waits for the next tick.
  static constexpr int kMaxEmergencyPasses = 64;

  TCAN(std::shared_ptr<BusLink> link, ModuleFactories factories = {});
  ~TCAN();
  TCAN(const TCAN&) = delete;
  TCAN& operator=(const TCAN&) = delete;

  std::string DeviceName;
  std::string SerialNumber;

  std::shared_ptr<TModule> SorbexModule;
  std::shared_ptr<TModule> Motor;
  std::shared_ptr<TModule> Oven;
  std::shared_ptr<TTCM> Tcm;
  // Outlives Free: the platform services keep using it.
  std::shared_ptr<TTamrix> Tamrix;
  // The oven node's process data while no oven driver receives them; outlives Free.
  const std::shared_ptr<OvenPdoEvents> OvenEvents;

  // Makes the missing drivers and registers them, and the oven events, for their nodes' events.
  void Create();
  // Clears the nodes' events and frees the motor, oven, AC module and TTCM, then releases the board
  // (unless simulated).
  void Free();
  // 0, or 1 after reporting the failing step (the board is then released and the handle 0).
  int InitComm();
  int SetOperational();

  int ReadSDO(int node, std::uint16_t index, std::span<std::uint8_t> buffer, std::uint16_t& length,
              std::uint8_t subindex) {
    return link_->ReadSDO(node, index, buffer, length, subindex);
  }
  int WriteSDO(int node, std::uint16_t index, std::span<const std::uint8_t> data, std::uint8_t subindex) {
    return link_->WriteSDO(node, index, data, subindex);
  }
  int WritePDO(int Node, int Pdo, const std::array<std::uint8_t, 8>& PdoData) {
    return link_->WritePDO(Node, Pdo, PdoData);
  }
  void ErrorStatus(int mode, const std::string& status) { link_->ErrorStatus(mode, status); }

  // Mode 0 in operation, 2 at deactivation (final flush), 1 skips the fault handling.
  void CheckEmergencies(int mode);
  void StopEmergencyChecks() { link_->emergencyLog.stopped = true; }
  void HandleModuleFault(int mode, int node, const std::string& message, const std::array<std::uint8_t, 8>& bytes);

  BusLink& Link() { return *link_; }

 private:
  // One pass: the first module with a pending emergency gives its node, record and text.
  bool FindEmergency(int& node, std::array<std::uint8_t, 8>& record, std::string& text);
  bool ModuleEmergency(TModule& module, bool budgeted, std::array<std::uint8_t, 8>& record, std::string& text);
  void ReportRepeats();

  std::shared_ptr<BusLink> link_;
  ModuleFactories factories_;
  bool callbacksRegistered_ = false;
};

}  // namespace sorbex::bus
