/*
 * Implements the typed parameter access every module driver builds on. A parameter number is
 * looked up in the module's dictionary span, and the value is converted to or from the wire layout
 * of the entry's type and scale. The transfer is made over the link's board handle with a trace
 * line and, on failure, a status line. The numeric calls check the link handle first, then write
 * or read the process-wide simulation table, and reach the bus only for a module that is not
 * simulated, so a simulated module reads back what was last sent for that number.
 */
#include "bus/TModule.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "bus/SimulationTable.h"
#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {

// Type 11 gives 0 here; FindParameter takes a domain entry's byte count from its scale code
// instead.
std::size_t SdoTypeBytes(int type) {
  switch (type) {
    case 1: case 2: case 5: return 1;
    case 3: case 6: return 2;
    case 4: case 7: case 8: return 4;
    case 9: return 8;
    case 10: return 16;
    case 12: return 255;
    default: return 0;
  }
}

// Writes multiply by the factor and reads divide by it: with code -1 a value of 25 goes out as
// 2.5, and 2.5 read back gives 25. Codes 0, 1 and any unlisted code leave values unchanged.
double ScaleFactor(int scaleCode) {
  switch (scaleCode) {
    case -3: return 0.001;
    case -2: return 0.01;
    case -1: return 0.1;
    case 2: return 10;
    case 3: return 1000;
    default: return 1;
  }
}

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::nearbyint(value);  // the default rounding mode: to nearest, ties to even
  // The bound is 2^63 as a double, and a cast of that or anything larger to int64 would be
  // undefined, so both ends clamp. Inside the range 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// The dictionary is held as a span, so the table it views must outlive the module.
TModule::TModule(std::shared_ptr<BusLink> link, std::span<const SdoEntry> dictionary, std::int32_t simtypeBits,
                 std::uint32_t traceBits, int node)
    : simtype(simtypeBits), tracetype(traceBits), nodeId(node), link_(std::move(link)), sdoList_(dictionary) {}

bool TModule::Simulated() const { return simtype == 0 || link_->Simulated(simtype); }

void TModule::ReportStatus(int LevelNumber, const std::string& text) { link_->ErrorStatus(LevelNumber, text); }

// Scans at most 256 entries and stops at the first -1; with duplicate numbers the first entry
// wins. A domain entry with scale 32 yields 32 bytes and scale 1, and a negative scale yields 0
// bytes.
std::optional<TModule::Parameter> TModule::FindParameter(int param) const {
  const std::size_t n = std::min<std::size_t>(sdoList_.size(), 256);
  for (std::size_t i = 0; i < n; ++i) {
    const SdoEntry& e = sdoList_[i];
    if (e.param == -1) break;
    if (e.param != param) continue;
    Parameter p;
    p.index = static_cast<std::uint16_t>(e.index);
    p.subindex = static_cast<std::uint8_t>(e.subindex);
    p.type = e.type;
    p.scale = e.scale;
    p.bytes = SdoTypeBytes(e.type);
    if (e.type == kTypeDomain) {
      p.bytes = static_cast<std::size_t>(std::max(e.scale, 0));
      p.scale = 1;
    }
    return p;
  }
  return std::nullopt;
}

namespace {

std::string TraceHead(const char* label, int node, std::uint16_t index, std::uint8_t subindex, std::size_t bytes) {
  return std::string(label) + std::to_string(node) + " " + platform::FormatHex(index, 4, true) + " " +
         std::to_string(subindex) + " " + std::to_string(bytes) + " ";
}

}  // namespace

// The trace is written before the transfer, so it appears even when the write fails; the abort
// code is not reported.
int TModule::Transfer(const Parameter& p, std::span<const std::uint8_t> data, std::string trace) {
  link_->Trace(tracetype, trace);
  std::uint32_t abortCode = 0;
  const int result = ZV_WriteSDO(link_->Handle(), static_cast<std::uint8_t>(nodeId), 1, p.index, p.subindex,
                                 static_cast<std::uint16_t>(data.size()), data.data(), &abortCode);
  if (result != 0) ReportStatus(-2, platform::Format("SDO Write %d ", result) + trace);
  return result;
}

int TModule::WriteParameter(int param, double value) {
  // The checks run in this order, so an absent link reports 6 even for a simulated module or an
  // unknown number.
  if (link_->Handle() == 0) return kNoLinkStatus;
  if (Simulated()) return kSuccessStatus;
  const std::optional<Parameter> p = FindParameter(param);
  if (!p) return kNotInDictionaryStatus;
  std::string trace = TraceHead("SdoWr:  ", nodeId, p->index, p->subindex, p->bytes);
  std::array<std::uint8_t, 8> buffer{};
  // Integer types use this one rounded value and keep its low bytes: with a 16-bit type -2.5
  // rounds to -2 and goes out as 65534, and 300 in an 8-bit type goes out as 44.
  const std::int64_t integer = RoundHalfEven(value);
  switch (p->type) {
    case kTypeBoolean:
      buffer[0] = value == 0 ? 0 : 255;
      trace += "B8: " + std::to_string(buffer[0]);
      break;
    case kTypeInteger8:
    case kTypeUnsigned8:
      buffer[0] = static_cast<std::uint8_t>(integer);
      trace += "U8: " + std::to_string(buffer[0]);
      break;
    case kTypeInteger16:
    case kTypeUnsigned16:
      cancomm::PutU16(buffer.data(), static_cast<std::uint16_t>(integer));
      trace += "U16: " + std::to_string(cancomm::GetU16(buffer.data()));
      break;
    case kTypeInteger32:
    case kTypeUnsigned32:
      cancomm::PutU32(buffer.data(), static_cast<std::uint32_t>(integer));
      trace += "U32: " + std::to_string(cancomm::GetU32(buffer.data()));
      break;
    case kTypeReal32: {
      const double scaled = value * ScaleFactor(p->scale);
      const auto f = static_cast<float>(scaled);
      std::memcpy(buffer.data(), &f, 4);
      trace += "R32: " + platform::FormatG(scaled);
      break;
    }
    default:
      // A text parameter is written with SendText or SendBytes; other codes do not convert.
      ReportStatus(2, platform::Format("Invalid CAN data type %d ", p->type) + trace);
      link_->Trace(tracetype, trace);
      return kInvalidTypeStatus;
  }
  return Transfer(*p, std::span<const std::uint8_t>(buffer.data(), p->bytes), std::move(trace));
}

int TModule::WriteParameterBytes(int param, std::span<const std::uint8_t> bytes) {
  if (link_->Handle() == 0) return kNoLinkStatus;
  if (Simulated()) return kSuccessStatus;
  const std::optional<Parameter> p = FindParameter(param);
  if (!p) return kNotInDictionaryStatus;
  std::string trace = TraceHead("SdoWr:  ", nodeId, p->index, p->subindex, p->bytes);
  if (p->type != kTypeDomain) {
    ReportStatus(2, platform::Format("Invalid CAN data type %d ", p->type) + trace);
    link_->Trace(tracetype, trace);
    return kInvalidTypeStatus;
  }
  // The entry's byte count goes out: the text cut or zero-padded to it.
  std::vector<std::uint8_t> data(p->bytes, 0);
  // With an 8-byte entry, "abc" goes out followed by five zeros, and a 10-byte text loses its last
  // two bytes; a negative scale code gives an empty transfer.
  std::copy_n(bytes.begin(), std::min(bytes.size(), data.size()), data.begin());
  return Transfer(*p, data, trace + "Dom: ");
}

int TModule::ReadParameter(int param, ReadValue& out) {
  // The result is reset first, so every early return leaves a zero integer value with no bytes.
  out = ReadValue{};
  if (link_->Handle() == 0) return kNoLinkStatus;
  if (Simulated()) return kSuccessStatus;
  const std::optional<Parameter> p = FindParameter(param);
  if (!p) return kNotInDictionaryStatus;
  std::vector<std::uint8_t> buffer(kReadCapacity, 0);
  std::uint16_t length = 0;
  std::uint32_t abortCode = 0;
  const int result = ZV_ReadSDO(link_->Handle(), static_cast<std::uint8_t>(nodeId), 1, p->index, p->subindex,
                                &length, buffer.data(), static_cast<std::uint16_t>(buffer.size()), &abortCode);
  if (result != 0) length = 0;
  std::string trace = TraceHead("SdoRd:  ", nodeId, p->index, p->subindex, length);
  if (result != 0) {
    ReportStatus(-2, platform::Format("SDO Read %d %x ", result, static_cast<std::int64_t>(abortCode)) + trace);
    return result;
  }
  // A short answer reads as if the missing bytes were 0.
  const std::uint8_t* b = buffer.data();
  switch (p->type) {
    case kTypeBoolean:
      out.integer = b[0] != 0 ? 1 : 0;
      trace += "B8: " + std::to_string(out.integer);
      break;
    case kTypeInteger8:
      // Signed types are sign-extended: a byte of 0xFF reads as -1 here but as 255 for an unsigned
      // 8-bit type.
      out.integer = static_cast<std::int8_t>(b[0]);
      trace += "S8: " + std::to_string(out.integer);
      break;
    case kTypeInteger16:
      out.integer = static_cast<std::int16_t>(cancomm::GetU16(b));
      trace += "S16: " + std::to_string(out.integer);
      break;
    case kTypeInteger32:
      out.integer = static_cast<std::int32_t>(cancomm::GetU32(b));
      trace += "R32: " + std::to_string(out.integer);
      break;
    case kTypeUnsigned8:
      out.integer = b[0];
      trace += "U8: " + std::to_string(out.integer);
      break;
    case kTypeUnsigned16:
      out.integer = cancomm::GetU16(b);
      trace += "U16: " + std::to_string(out.integer);
      break;
    case kTypeUnsigned32:
      out.integer = cancomm::GetU32(b);
      trace += "U32: " + std::to_string(out.integer);
      break;
    case kTypeReal32: {
      float f = 0;
      std::memcpy(&f, b, 4);
      out.isInteger = false;
      // Dividing by the factor undoes the write's scaling; the trace shows the unscaled wire
      // value.
      out.number = static_cast<double>(f) / ScaleFactor(p->scale);
      trace += "R32: " + platform::FormatG(static_cast<double>(f));
      break;
    }
    case kTypeDomain:
      out.bytes.assign(buffer.begin(), buffer.begin() + length);
      trace += "Dom: ";
      break;
    default:
      ReportStatus(2, platform::Format("Invalid CAN data type %d ", p->type) + trace);
      break;
  }
  if (out.isInteger) out.number = static_cast<double>(out.integer);
  link_->Trace(tracetype, trace);
  return kSuccessStatus;
}

// The simulation table is written for real modules too, so GetSimState and a later simulated read
// see the last value sent. Only numbers 0 to 256 are accepted, even if the dictionary holds a
// larger one.
int TModule::SendSDO(int param, double value) {
  if (link_->Handle() == 0) return kNoLinkStatus;
  // A number outside the simulation table names no parameter.
  if (!SimulationTable::Process().Set(param, value)) return kNotInDictionaryStatus;
  if (Simulated()) return kSuccessStatus;
  return WriteParameter(param, value);
}

int TModule::SendSDO(int param, int value) { return SendSDO(param, static_cast<double>(value)); }

int TModule::ReadTyped(int param, ReadValue& value, bool wantText) {
  value = ReadValue{};
  if (link_->Handle() == 0) return kNoLinkStatus;
  // The table value is loaded before the simulated check and is what a simulated module reads: a
  // stored 2.5 reads as 2.5, or as 2 through the int overload.
  value.number = SimulationTable::Process().Get(param);
  value.integer = RoundHalfEven(value.number);
  value.isInteger = false;
  if (Simulated()) return kSuccessStatus;
  const std::optional<Parameter> p = FindParameter(param);
  // Numbers and texts each have their own calls: no text is read as a number, and back.
  if (p && (p->type == kTypeDomain) != wantText) {
    value = ReadValue{};
    return kInvalidTypeStatus;
  }
  return ReadParameter(param, value);
}

int TModule::ReadSDO(int param, double& value) {
  ReadValue v;
  const int result = ReadTyped(param, v, false);
  // Only a missing link leaves the caller's value untouched; any other failure overwrites it with
  // 0.
  if (result == kNoLinkStatus) return result;
  value = v.number;
  return result;
}

int TModule::ReadSDO(int param, int& value) {
  ReadValue v;
  const int result = ReadTyped(param, v, false);
  if (result == kNoLinkStatus) return result;
  if (v.isInteger) {
    // Integer reads keep the low 32 bits as signed, so an unsigned 32-bit 3000000000 gives
    // -1294967296. Scaled and simulated values are rounded and clamped instead, so 1e10 gives the
    // int maximum.
    value = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v.integer)));
  } else {
    value = static_cast<int>(std::clamp<std::int64_t>(RoundHalfEven(v.number), std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
  }
  return result;
}

int TModule::SendText(int param, const std::string& text) {
  return SendBytes(param, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int TModule::SendBytes(int param, std::span<const std::uint8_t> bytes) { return WriteParameterBytes(param, bytes); }

int TModule::ReadText(int param, std::string& text) {
  std::vector<std::uint8_t> bytes;
  const int result = ReadBytes(param, bytes);
  if (result == kNoLinkStatus) return result;
  // Every byte is copied, so zero padding from the module stays in the text.
  text.assign(bytes.begin(), bytes.end());
  return result;
}

int TModule::ReadBytes(int param, std::vector<std::uint8_t>& bytes) {
  ReadValue v;
  const int result = ReadTyped(param, v, true);
  if (result == kNoLinkStatus) return result;
  bytes = std::move(v.bytes);
  return result;
}

int TModule::GetSimState(int param, double& value) const {
  value = SimulationTable::Process().Get(param);
  return kSuccessStatus;
}

int TModule::SetSimState(int iParam, double dValue) {
  SimulationTable::Process().Set(iParam, dValue);
  return kSuccessStatus;
}

void TModule::DeriveVersionNumbers() {
  // The appended dot ends the last field: "2.14.3" gives 2, 14, 3 and FwVersion 21403. With fewer
  // fields the remaining parts keep their earlier values, a field that does not parse gives 0, and
  // fields past the third are ignored.
  std::string rest = SoftwareVersion + ".";
  for (int& part : SoftwareVersionNumber) {
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos) continue;
    part = platform::ParseInt32(rest.substr(0, dot)).value_or(0);
    rest.erase(0, dot + 1);
  }
  FwVersion = SoftwareVersionNumber[0] * 10000 + SoftwareVersionNumber[1] * 100 + SoftwareVersionNumber[2];
}

int TModule::DescriptionNumber(const std::string& code) const {
  // The loop runs to the end, so the last matching line wins.
  int found = -1;
  for (std::size_t i = 0; i < EmergencyDescription.size(); ++i) {
    if (EmergencyDescription[i].starts_with(code)) found = static_cast<int>(i + 1);
  }
  return found;
}

void TModule::OnNodeState(int event, int /*data1*/, int /*data2*/) {
  // Other events are ignored; the flag stays set until TakeRestarted reads and clears it.
  if (event == ZV_EVENT_BOOTUP) restarted_.store(true);
}

}  // namespace sorbex::bus
