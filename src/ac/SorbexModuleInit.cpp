// TSorbexModule: initialisation with its identification, harmonics, line frequency, process data,
// limits and calibrations, and the finalisation.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "ac/SorbexDictionary.h"
#include "ac/SorbexModule.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "config/ConfigReporter.h"
#include "platform/Format.h"
#include "platform/Services.h"

namespace sorbex::ac {
namespace {

// Configuration messages go to the status line and to message boxes.
class LinkReporter final : public config::ConfigReporter {
 public:
  // Routes configuration messages from the calibration and coil loaders to the link's status line,
  // using the product name as the caption of message boxes.
  LinkReporter(bus::BusLink& link, std::string caption) : link_(link), caption_(std::move(caption)) {}
  void Status(int level, const std::string& text) override { link_.Status(level, text); }
  void ErrorBox(const std::string& text) override { Box(platform::PromptKind::Error, text); }
  void WarningBox(const std::string& text) override { Box(platform::PromptKind::Warning, text); }

 private:
  // Puts the text on the status line at level -1 first, then shows a modal box with a single OK
  // button.
  void Box(platform::PromptKind kind, const std::string& text) {
    link_.Status(-1, text);
    platform::Services::Get().prompts().Ask(kind, caption_, text, platform::PromptButtons::Ok);
  }
  bus::BusLink& link_;
  std::string caption_;
};

// Casts each character to unsigned char before toupper, because a negative char is not a valid
// argument to it.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

// Clears the emergency descriptions and the uploaded list before either path, so a repeated
// initialisation never keeps entries from the last run.
int TSorbexModule::Initialize() {
  Trace1(0);
  DeviceName = "Ostrel " + env_.productName + " Module";
  ModuleName = env_.productName;
  EmergencyDescription.clear();
  calibrationList_->Clear();
  return Simulated() ? InitializeSimulated() : InitializeLive();
}

int TSorbexModule::InitializeSimulated() {
  HardwareVersion = SoftwareVersion = "Simulating";
  // Sets the simulated state that SimulateMeasurement reads back: one sample per result and a gain
  // of 1.
  SetSimState(param::kSamplesPerResult, 1);
  SetSimState(param::kGain, 1);
  LoadModuleCalibration();
  LoadCoil();
  if (system_->HarmonicOverride >= 0) {
    system_->Harmonics = system_->HarmonicOverride;
    // Only with a harmonic override does the simulated module get a concurrency of 5; otherwise it
    // stays at its current value.
    MaxConcurrentHarmonics = 5;
  }
  return 0;
}

int TSorbexModule::InitializeLive() {
  const std::string prefix = "Unable to initialize " + env_.productName;
  bus::HandshakeSteps steps;
  steps.texts = bus::HandshakeTexts::For(prefix + " module ");
  steps.texts.searchNode = prefix + " module node " + std::to_string(nodeId) + " (SearchNode)";
  steps.loadDescriptions = false;  // after the harmonics and the line frequency, below
  // A non-zero handshake status ends initialisation and is returned unchanged.
  if (const int result = Handshake(steps); result != 0) return result;
  // The identity must appear somewhere in DeviceName, with case ignored. For example, a device
  // name containing "Sorbex" matches the identity "SORBEX".
  if (Upper(DeviceName).find(Upper(env_.identity)) == std::string::npos) {
    Link().Status(2, "Module on CAN address " + std::to_string(nodeId) + " (" + DeviceName + ") is not an " +
                         env_.identity + " module");
    return kNotIdentifiedStatus;
  }
  // The Vantor variant skips the harmonics query. An override is applied after discovery, so it
  // always wins.
  if (!env_.vantorMode) DiscoverHarmonics();
  if (system_->HarmonicOverride >= 0) system_->Harmonics = system_->HarmonicOverride;
  SetUpLineAndMonitor();

  LoadEmcyDescription(nodeId, EmergencyDescription);
  // Each lookup gives the description's number, which OnEmergency and FatalFaultText then compare
  // against.
  EmergencyNumbers.line13_17 = DescriptionNumber("{13,17}");
  EmergencyNumbers.dspMissing = DescriptionNumber("{14,0}");
  EmergencyNumbers.dspProgramming = DescriptionNumber("{14,1}");
  EmergencyNumbers.stopMeasuring = DescriptionNumber("{15,4}");
  // A failed upload of list 1 is reported but does not stop initialisation. The calibration below
  // then loads from whatever the list holds.
  if (const int r = LoadSromData(nodeId, 1, *calibrationList_); r != 0) {
    Link().Status(-1, platform::Format("AC module: calibration list upload ended with %d", r));
  }

  SetUpProcessData();
  double scale = 0;
  // If the read fails, the scale falls back to 25.
  SignalScale = ReadSDO(param::kSignalScale, scale) == 0 ? scale : 25;
  ReadWorkingLimits();
  LoadModuleCalibration();
  GetCalibrationItems();

  // A non-positive or NaN modulation B/I becomes 1. A bad trim B/I then copies the modulation
  // value.
  if (!(coil_->modBoverI > 0)) coil_->modBoverI = 1;
  if (!(coil_->trimBoverI > 0)) coil_->trimBoverI = coil_->modBoverI;
  LoadCoil();
  SetCoilsBoverI(coil_->modBoverI, coil_->trimBoverI);
  // Rounds down to 0.1. For example, a B/I of 1.234 and a maximum current of 12 give 14.808, then
  // floor(148.08) = 148, so the amplitude is 14.8.
  calibration_->maxAmplitude = std::floor(std::abs(coil_->modBoverI) * coil_->MaxDriveCurrent * 10) * 0.1;

  SendSDO(param::kVsmSwitch, 0);
  if (!env_.vantorMode && env_.hooks.startHeartbeat) env_.hooks.startHeartbeat();
  return 0;
}

void TSorbexModule::DiscoverHarmonics() {
  // HarmonicsFW stays 0 unless the firmware count can be read. Each failed step returns and keeps
  // only what was read before it.
  HarmonicsFW = 0;
  std::vector<std::uint8_t> data;
  // The limits object's first byte must exceed 7 before the harmonic parameters are queried.
  if (Link().ReadSDO(nodeId, kLimitsObject, data, 0) != 0 || data.empty() || data[0] <= 7) return;
  int firmware = 0, concurrent = 0;
  if (ReadSDO(param::kFirmwareHarmonics, firmware) != 0) return;
  HarmonicsFW = firmware;
  if (ReadSDO(param::kMaxConcurrentHarmonics, concurrent) != 0) return;
  // The block holds nine harmonic slots; a larger count would read past them.
  MaxConcurrentHarmonics = std::clamp(concurrent, 0, kMaxHarmonicSlots);
  // The system's harmonic count changes only once both reads have succeeded.
  system_->Harmonics = HarmonicsFW;
}

void TSorbexModule::SetUpLineAndMonitor() {
  int configured = -1;
  // The line frequency is written only when the module reports it as unset (0). A failed read
  // skips the write.
  if (ReadSDO(param::kLineFrequencySet, configured) == 0 && configured == 0) {
    SendSDO(param::kLineFrequency, system_->LineFrequency);
    Wait(100);
  }
  int monitor = 0;
  // The hook is called only for outputs 1 and 2, and only when it is set.
  if (ReadSDO(param::kMonitorOutput, monitor) == 0 && (monitor == 1 || monitor == 2) &&
      env_.hooks.selectMonitorOutput) {
    env_.hooks.selectMonitorOutput(monitor);
  }
}

// Creates receive channels for process data 1 to 3 on COB 0x180 + node, then writes sub-index 2 of
// the transmit objects. The first failing step ends the chain and its status is returned.
int TSorbexModule::SetUpProcessData() {
  bus::BusLink& link = Link();
  const auto node = static_cast<std::uint8_t>(nodeId);
  auto writeByte = [&](std::uint16_t index, std::uint8_t sub, std::uint8_t value) {
    const std::array<std::uint8_t, 1> bytes{value};
    return link.WriteSDO(nodeId, index, bytes, sub);
  };
  int result = 0;
  for (std::uint8_t pdo = 1; pdo <= 3 && result == 0; ++pdo) {
    result = ZV_CreatePDO(link.Handle(), node, pdo, 0, 1, 8, 7, 0x180u + node, 0);
    if (result == 0) {
      // Writes 255 for object 1 (at 0x1800) and 0 for objects 2 and 3.
      result = writeByte(static_cast<std::uint16_t>(0x1800 + pdo - 1), 2, pdo == 1 ? 255 : 0);
    }
  }
  if (result == 0) result = writeByte(0x1803, 2, 0);
  if (result == 0) result = writeByte(0x1804, 2, 0);
  if (result == 0) {
    std::array<std::uint8_t, 4> cob{};
    // COB 0x186 is fixed and does not depend on nodeId.
    cancomm::PutU32(cob.data(), 0x186);
    result = link.WriteSDO(nodeId, 0x1400, cob, 1);
  }
  if (result == 0) result = writeByte(0x1400, 2, 255);
  return result;
}

void TSorbexModule::ReadWorkingLimits() {
  // Starts from the calibration's limits; each limit the module reports successfully replaces its
  // default.
  maxField_ = calibration_->maxAmplitude;
  minField_ = calibration_->minAmplitude;
  maxFrequency_ = calibration_->maxFrequency;
  minFrequency_ = calibration_->minFrequency;
  const std::pair<int, double*> limits[] = {{param::kMaxField, &maxField_},
                                            {param::kMinField, &minField_},
                                            {param::kMaxFrequency, &maxFrequency_},
                                            {param::kMinFrequency, &minFrequency_}};
  for (const auto& [number, target] : limits) {
    double value = 0;
    if (ReadSDO(number, value) == 0) *target = value;
  }
}

void TSorbexModule::LoadModuleCalibration() {
  LinkReporter report(Link(), env_.productName);
  config::SorbexCalibrationInput in;
  in.simulated = Simulated();
  in.coilFileName = env_.coilFileName;
  // Loads from the uploaded list 1, so it must run after LoadSromData.
  config::LoadSorbexCalibration(*calibrationList_, in, *calibration_, report);
}

void TSorbexModule::LoadCoil() {
  if (env_.coilFileName.empty()) {
    // Without a coil file, the ideal waveforms are loaded only when none are present yet. The coil
    // record keeps its values.
    if (ideal_->staticResponse.Count() == 0) *ideal_ = config::LoadIdealWaveforms();
    return;
  }
  LinkReporter report(Link(), env_.productName);
  config::CoilLoadInput in;
  in.fileName = env_.coilFileName;
  in.productName = env_.productName;
  in.acSimulated = Simulated();
  in.vantorMode = env_.vantorMode;
  config::LoadCoilConfiguration(in, *coil_, *ideal_, report);
}

int TSorbexModule::Finalize(bool /*IsReset*/) {
  // Stops the main window's timer before sending a final reverse heartbeat with a timeout of 0.
  if (env_.hooks.stopHeartbeat) env_.hooks.stopHeartbeat();
  const int heartbeat = SendReverseHeartbeat(0);
  // A simulated module or a missing handle ends here, with the node and lists left untouched.
  if (Simulated() || Link().Handle() == 0) return 0;
  // Sub-index 2 of 0x1800 is cleared only when the heartbeat write succeeded.
  if (heartbeat == 0) {
    const std::array<std::uint8_t, 1> off{0};
    Link().WriteSDO(nodeId, 0x1800, off, 2);
  }
  SetTableState(0);
  ZV_SetPreOperational(Link().Handle(), static_cast<std::uint8_t>(nodeId));
  ZV_DeleteNode(Link().Handle(), static_cast<std::uint8_t>(nodeId));
  EmergencyDescription.clear();
  calibrationList_->Clear();
  return 0;
}

}  // namespace sorbex::ac
