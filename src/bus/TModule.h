#pragma once
// The base of every module driver: parameters named by small numbers, mapped by the module's
// constant dictionary to a CANopen object, subindex, data type and scale; typed reads and writes
// with traces and status lines; the process-wide simulation table; the upload of the module's
// stored calibration list and of its emergency description texts; the identification handshake.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bus/BusLink.h"
#include "bus/ModuleStatus.h"
#include "bus/NodeEvents.h"
#include "config/ConfigList.h"

namespace sorbex::bus {

// One dictionary entry: parameter number (-1 ends the table), object index, subindex, data type
// code, scale code (for type 11 the byte count to write).
struct SdoEntry {
  std::int32_t param;
  std::int32_t index;
  std::int32_t subindex;
  std::int32_t type;
  std::int32_t scale;
};

// Data type codes (the CANopen standard numbers).
enum SdoType : int {
  kTypeBoolean = 1,
  kTypeInteger8 = 2,
  kTypeInteger16 = 3,
  kTypeInteger32 = 4,
  kTypeUnsigned8 = 5,
  kTypeUnsigned16 = 6,
  kTypeUnsigned32 = 7,
  kTypeReal32 = 8,
  kTypeDomain = 11,
  kTypeText = 12,
};

// Bytes a type code carries (0 for an unknown code).
std::size_t SdoTypeBytes(int type);
// The factor of a scale code (-3 → 0.001 ... 3 → 1000; 1 is 1).
double ScaleFactor(int scaleCode);
// Rounds half to even; NaN gives 0, values past the range give its ends.
std::int64_t RoundHalfEven(double value);

// The common parameter numbers of the AC module's and the motor's dictionaries.
inline constexpr int kParamDeviceName = 1;
inline constexpr int kParamHardwareVersion = 2;
inline constexpr int kParamSoftwareVersion = 3;
inline constexpr int kParamBootState = 4;
inline constexpr int kParamPendingEmergencies = 5;
inline constexpr int kParamReset = 6;
// Written to parameter 6, resets a module ("rset" in ASCII).
inline constexpr std::uint32_t kModuleResetValue = 0x74657372;

class TModule;

struct HandshakeTexts {
  std::string notInitialized, addNode, searchNode, inBootState, deviceName, hardwareVersion, softwareVersion,
      calibrationList;
  // prefix + "(NotInitialized", prefix + "(AddNode)", ... (prefix: "Unable to initialize Motor module ").
  static HandshakeTexts For(const std::string& prefix);
};

struct HandshakeSteps {
  HandshakeTexts texts;
  bool checkBootState = false;  // the motor: a module in its boot loader fails the handshake
  bool loadDescriptions = true;
  int sromList = 0;  // 0: no calibration list
  config::ConfigList* sromData = nullptr;
  std::function<void()> loadDefaults;          // simulated module: the configuration file defaults
  std::function<void(TModule&)> versionRule;  // default: the AC module's rule
};

// Receives its own node's bus events (no-ops here; a driver overrides what it records).
class TModule : public NodeEvents {
 public:
  TModule(std::shared_ptr<BusLink> link, std::span<const SdoEntry> dictionary, std::int32_t simtype,
          std::uint32_t tracetype, int nodeId);
  ~TModule() override = default;
  TModule(const TModule&) = delete;
  TModule& operator=(const TModule&) = delete;

  std::string ModuleName;
  std::string DeviceName;
  std::string HardwareVersion;
  std::string SoftwareVersion;
  std::array<int, 3> SoftwareVersionNumber{};
  int FwVersion = 0;
  std::vector<std::string> EmergencyDescription;
  std::int32_t simtype;
  std::uint32_t tracetype;
  int nodeId;

  // Results: 0 success, 6 no bus link, 3 parameter not in the dictionary, otherwise the bus's status.
  // Both are virtual so that a driver's own write rules hold whichever one a caller picks.
  virtual int SendSDO(int param, double value);
  virtual int SendSDO(int param, int value);
  int ReadSDO(int param, double& value);
  int ReadSDO(int param, int& value);
  // Text (type 11) parameters: the bytes as they travel. A simulated module reads them empty.
  int SendText(int param, const std::string& text);
  int SendBytes(int param, std::span<const std::uint8_t> bytes);
  int ReadText(int param, std::string& text);
  int ReadBytes(int param, std::vector<std::uint8_t>& bytes);

  int GetSimState(int param, double& value) const;
  int SetSimState(int iParam, double dValue);

  // Uploads stored calibration list SromNo and appends "name=value" lines.
  int LoadSromData(int NodeNo, int SromNo, config::ConfigList& SromData);
  // Appends the node's emergency description texts; always 0.
  int LoadEmcyDescription(int NodeNo, std::vector<std::string>& EmergencyList);
  // The 1-based number of the last description line that begins with code; -1 when none does.
  int DescriptionNumber(const std::string& code) const;

  // The node sent its boot-up message since the flag was last taken: it restarted and lost its
  // set-up. Set by the bus callback thread.
  void OnNodeState(int event, int data1, int data2) override;
  bool TakeRestarted() { return restarted_.exchange(false); }

  // A module is simulated when it has no simulation bit or all its bits are set in the mask.
  bool Simulated() const;
  BusLink& Link() { return *link_; }
  const std::shared_ptr<BusLink>& SharedLink() const { return link_; }

  // Fatal faults, handled once by the emergency check: the text that names the fault of
  // description line description ("Motor encoder "), empty when that line is none of them.
  virtual std::string FatalFaultText(int /*description*/) const { return {}; }
  // 0 none, 2 seen by the emergency event, 3 handled; a driver without fatal faults stays at 0.
  virtual int FaultState() const { return 0; }
  virtual void MarkFaultHandled() {}
  // Whether the emergency check may ask the module for its pending emergencies (a module that
  // was deleted from the bus is not asked).
  virtual bool AnswersEmergencyPoll() const { return true; }

  // The AC module's version rule: SoftwareVersionNumber and FwVersion from SoftwareVersion.
  void DeriveVersionNumbers();

  // The identification handshake; 0 or the first failing step's status.
  int Handshake(const HandshakeSteps& steps);

  // Limits of the calibration-list upload.
  static constexpr std::int64_t kSromWaitMs = 10000;
  static constexpr std::int64_t kSromPollMs = 25;
  static constexpr std::int64_t kSromRewindMs = 1000;
  static constexpr int kSromMaxEntries = 255;
  // Typed reads take replies up to this length.
  static constexpr std::size_t kReadCapacity = 1024;

 protected:
  struct Parameter {
    std::uint16_t index = 0;
    std::uint8_t subindex = 0;
    int type = 0;
    int scale = 0;
    std::size_t bytes = 0;
  };
  struct ReadValue {
    double number = 0;
    std::int64_t integer = 0;
    bool isInteger = true;
    std::vector<std::uint8_t> bytes;
  };

  std::optional<Parameter> FindParameter(int param) const;
  int WriteParameter(int param, double value);
  int WriteParameterBytes(int param, std::span<const std::uint8_t> bytes);
  int ReadParameter(int param, ReadValue& out);
  void ReportStatus(int LevelNumber, const std::string& text);

 private:
  int Transfer(const Parameter& p, std::span<const std::uint8_t> data, std::string trace);
  int ReadTyped(int param, ReadValue& value, bool wantText);

  std::shared_ptr<BusLink> link_;
  std::span<const SdoEntry> sdoList_;
  std::atomic<bool> restarted_{false};
};

}  // namespace sorbex::bus
