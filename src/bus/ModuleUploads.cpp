// TModule: the calibration-list upload, the emergency descriptions and the identification handshake.
#include <cstring>

#include "bus/TModule.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/Services.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {
namespace {

constexpr std::uint16_t kSromControl = 0x2050;
constexpr std::uint16_t kSromCursor = 0x2051;
constexpr std::uint16_t kSromValue = 0x2052;
// A cursor that reads this value after advancing ends the list.
constexpr std::uint8_t kSromEnd = 255;
// A calibration entry that cannot be rendered ends the upload with this.
constexpr int kSromBadEntry = 1;

// Stops at the first zero byte; with no zero byte every byte is kept.
std::string UpToZero(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b == 0) break;
    text += static_cast<char>(b);
  }
  return text;
}

// The value of a calibration entry by its type; nullopt when the type is unknown or the bytes are short.
std::optional<std::string> RenderSromValue(int type, const std::vector<std::uint8_t>& v) {
  // Types 1 to 3 and 4 to 6 are read alike as 1, 2 and 4 bytes. Type 9 stops at a zero byte, while
  // type 10 keeps every byte, zeros included.
  auto need = [&](std::size_t n) { return v.size() >= n; };
  switch (type) {
    case 1:
    case 4:
      if (!need(1)) return std::nullopt;
      return std::to_string(v[0]);
    case 2:
    case 5:
      if (!need(2)) return std::nullopt;
      return std::to_string(cancomm::GetU16(v.data()));
    case 3:
    case 6:
      if (!need(4)) return std::nullopt;
      return std::to_string(cancomm::GetU32(v.data()));
    case 7: {
      if (!need(4)) return std::nullopt;
      float f = 0;
      std::memcpy(&f, v.data(), 4);
      // Floats and doubles both go through FormatG with 15, so a float shows its double-widened
      // value.
      return platform::FormatG(static_cast<double>(f), 15);
    }
    case 8: {
      if (!need(8)) return std::nullopt;
      double d = 0;
      std::memcpy(&d, v.data(), 8);
      return platform::FormatG(d, 15);
    }
    case 9:
      return UpToZero(v);
    case 10:
      return std::string(v.begin(), v.end());
    default:
      return std::nullopt;
  }
}

}  // namespace

// Returns 0, a bus status or kSromBadEntry. Entries read before a failure stay in SromData, so a
// caller that gets non-zero may still hold a partial list.
int TModule::LoadSromData(int NodeNo, int SromNo, config::ConfigList& SromData) {
  BusLink& link = *link_;
  platform::Clock& clock = platform::ProcessClock();
  std::vector<std::uint8_t> data;
  auto read = [&](std::uint16_t index, std::uint8_t sub) { return link.ReadSDO(NodeNo, index, data, sub); };
  auto write16 = [&](std::uint16_t index, std::uint8_t sub, std::uint16_t value) {
    std::array<std::uint8_t, 2> bytes{};
    cancomm::PutU16(bytes.data(), value);
    return link.WriteSDO(NodeNo, index, bytes, sub);
  };

  // 1. Select the list; a module busy loading it may not answer in time.
  std::int64_t start = platform::MsClock();
  const std::array<std::uint8_t, 1> list{static_cast<std::uint8_t>(SromNo)};
  int result = link.WriteSDO(NodeNo, kSromControl, list, 2);
  // Only a timeout is retried, by polling control sub 1 until some other answer comes or
  // kSromWaitMs runs out; any other error skips the remaining steps.
  while (result == ZV_TIMEOUT && platform::MsClock() - start <= kSromWaitMs) {
    result = read(kSromControl, 1);
  }
  // 2. Wait until it is loaded; a list that stays busy ends the upload.
  start = platform::MsClock();
  while (result == 0) {
    result = read(kSromControl, 3);
    if (result != 0) break;
    // Control sub 3 reading 0 means loaded. An empty answer keeps polling until the time limit.
    if (!data.empty() && data[0] == 0) break;
    if (platform::MsClock() - start > kSromWaitMs) {
      result = ZV_TIMEOUT;
      break;
    }
    clock.SleepFor(kSromPollMs);
  }
  // 3. Back to the first entry.
  if (result == 0) {
    // Writing 0 to cursor sub 1 rewinds to the first entry; writing 1 advances to the next one.
    result = write16(kSromCursor, 1, 0);
    if (result == 0) clock.SleepFor(kSromRewindMs);
  }
  // 4 and 5. The entries, until the cursor reads the end; a list that never ends is cut.
  for (int entry = 0; result == 0; ++entry) {
    // Caps a list whose end marker never comes; the entries read so far are kept.
    if (entry >= kSromMaxEntries) {
      result = kSromBadEntry;
      break;
    }
    if ((result = read(kSromCursor, 2)) != 0) break;
    const std::string name = platform::Trim(UpToZero(data));
    if ((result = read(kSromCursor, 3)) != 0) break;
    if (data.empty()) {
      result = kSromBadEntry;
      break;
    }
    const int type = data[0];
    if (type < 1 || type > 10) {
      result = kSromBadEntry;
      break;
    }
    // The value is read with the type as its subindex.
    if ((result = read(kSromValue, static_cast<std::uint8_t>(type))) != 0) break;
    const std::optional<std::string> value = RenderSromValue(type, data);
    if (!value) {
      result = kSromBadEntry;
      break;
    }
    SromData.Add(name, *value);
    if ((result = write16(kSromCursor, 1, 1)) != 0) break;
    if ((result = read(kSromCursor, 1)) != 0) break;
    // The end check comes after the entry is added, so the entry read just before the marker is
    // included.
    if (!data.empty() && data[0] == kSromEnd) break;
  }
  return result;
}

// Appends without clearing, and always returns 0. A failed count read adds nothing. Sub 0 holds a
// one-byte count, so there are at most 255 lines.
int TModule::LoadEmcyDescription(int NodeNo, std::vector<std::string>& EmergencyList) {
  BusLink& link = *link_;
  std::vector<std::uint8_t> data;
  if (link.ReadSDO(NodeNo, 0x2004, data, 0) != 0 || data.empty()) return 0;
  const int count = data[0];
  platform::Dispatcher& ui = platform::UiDispatcher();
  for (int i = 1; i <= count; ++i) {
    // A failed line read still adds this text, so line i stays at index i - 1 as ModuleEmergency
    // expects.
    std::string text = "{0,0} No description available";
    if (link.ReadSDO(NodeNo, 0x2004, data, static_cast<std::uint8_t>(i)) == 0 && !data.empty()) {
      text = platform::Trim(UpToZero(data));
    }
    EmergencyList.push_back(text);
    // Runs pending UI work between reads when called on the dispatcher thread, so a long upload
    // does not freeze the UI.
    if (ui.IsDispatcherThread()) ui.ProcessPending();
  }
  return 0;
}

HandshakeTexts HandshakeTexts::For(const std::string& prefix) {
  return {prefix + "(NotInitialized", prefix + "(AddNode)",         prefix + "(SearchNode)",
          prefix + "(InBootState)",   prefix + "(DeviceName)",      prefix + "(HardwareVersion)",
          prefix + "(SoftwareVersion)", prefix + "(CalibrationList)"};
}

int TModule::Handshake(const HandshakeSteps& steps) {
  const HandshakeTexts& texts = steps.texts;
  // A simulated module never touches the bus and always succeeds.
  if (Simulated()) {
    HardwareVersion = SoftwareVersion = "Simulating";
    if (steps.loadDefaults) steps.loadDefaults();
    return kSuccessStatus;
  }
  // Reset first, so a failed handshake leaves "unknown" rather than the values of an earlier
  // module.
  HardwareVersion = SoftwareVersion = "unknown";
  const std::uint16_t handle = link_->Handle();
  // An empty text stays silent but still returns the status.
  auto fail = [&](const std::string& text, int status) {
    if (!text.empty()) ReportStatus(2, text);
    return status;
  };
  if (handle == 0) return fail(texts.notInitialized, kNoLinkStatus);
  const auto node = static_cast<std::uint8_t>(nodeId);
  if (int r = ZV_AddNode(handle, node, 401, 0, 500, 3); r != 0) return fail(texts.addNode, r);
  if (int r = ZV_SearchNode(handle, node); r != 0) return fail(texts.searchNode, r);
  if (steps.checkBootState) {
    int boot = 0;
    if (int r = ReadSDO(kParamBootState, boot); r != 0) return fail(texts.inBootState, r);
    // A module in its boot loader is not ready: its initialisation fails.
    if (boot != 0) return fail(texts.inBootState, kInBootStateStatus);
  }
  const std::pair<int, std::string*> identity[] = {
      {kParamDeviceName, &DeviceName}, {kParamHardwareVersion, &HardwareVersion}, {kParamSoftwareVersion, &SoftwareVersion}};
  const std::string* failures[] = {&texts.deviceName, &texts.hardwareVersion, &texts.softwareVersion};
  // Stops at the first failed read; fields read before it keep their new values.
  for (std::size_t i = 0; i < 3; ++i) {
    std::string text;
    if (int r = ReadText(identity[i].first, text); r != 0) return fail(*failures[i], r);
    *identity[i].second = text;
  }
  // A version rule, when given, replaces DeriveVersionNumbers.
  if (steps.versionRule) {
    steps.versionRule(*this);
  } else {
    DeriveVersionNumbers();
  }
  if (steps.loadDescriptions) {
    EmergencyDescription.clear();
    // Its result is not checked, so missing descriptions never fail the handshake.
    LoadEmcyDescription(nodeId, EmergencyDescription);
  }
  // The calibration list is read only when both a list number above 0 and a target are given, and
  // it is the only upload whose failure fails the handshake.
  if (steps.sromList > 0 && steps.sromData != nullptr) {
    if (int r = LoadSromData(nodeId, steps.sromList, *steps.sromData); r != 0) return fail(texts.calibrationList, r);
  }
  return kSuccessStatus;
}

}  // namespace sorbex::bus
