/*
 * Reads and writes the controller's object dictionary by parameter number, converting numbers or
 * text to and from the bytes sent on the bus, and brings the controller online. Each public read
 * or write first asks Guard whether to touch the bus at all. It then finds the parameter in the
 * fixed table, checks that the entry's type suits a number or a text, and goes through Write or
 * Read, which trace each transfer and report a failed one. Initialize uses these calls to check
 * the boot state, read three identity texts as UTF-16, and move the process-data id off its
 * factory value.
 */
#include "bus/TTamrix.h"

#include <cstring>

#include "cancomm/CanFrame.h"
#include "cancomm/ZvApi.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {
namespace {

// Each entry gives a parameter number, index, subindex, type code and scale. Find takes the first
// matching parameter, so the entries need not be in parameter order.
constexpr SdoEntry kTamrixDictionary[] = {
    {147, 0x1008, 0, 11, 0}, {148, 0x1009, 0, 11, 0}, {149, 0x100A, 0, 11, 0}, {150, 0x2000, 0, 5, 0},
    {151, 0x2003, 0, 5, 0},  {152, 0x5FFF, 1, 7, 0},  {153, 0x6800, 1, 5, 0},  {154, 0x6800, 6, 5, 0},
    {155, 0x6800, 7, 5, 0},  {156, 0x6800, 8, 5, 0},  {157, 0x6800, 4, 5, 0},  {158, 0x6801, 1, 5, 0},
    {159, 0x6801, 2, 8, 0},  {160, 0x6801, 3, 8, 0},  {161, 0x6038, 1, 5, 0},  {162, 0x6038, 2, 5, 0},
    {172, 0x6038, 4, 7, 0},  {163, 0x6800, 5, 12, 0}, {166, 0x6000, 1, 8, 0},  {174, 0x6000, 2, 6, 0},
    {164, 0x6000, 3, 8, 0},  {173, 0x6000, 4, 6, 0},  {165, 0x6010, 9, 8, 0},  {167, 0x6025, 1, 12, 0},
    {168, 0x6025, 0, 5, 0},  {169, 0x6025, 2, 5, 0},  {170, 0x6025, 3, 5, 0},  {171, 0x6025, 4, 5, 0},
    {175, 0x610B, 1, 8, 0},  {176, 0x610B, 6, 8, 0},  {177, 0x610B, 5, 8, 0},  {178, 0x6024, 1, 8, 0},
    {179, 0x6024, 2, 8, 0},  {180, 0x6024, 3, 8, 0},  {181, 0x6024, 4, 8, 0},  {182, 0x6020, 1, 8, 0},
    {183, 0x6020, 2, 8, 0},  {184, 0x6020, 3, 5, 0},  {185, 0x6020, 4, 5, 0},  {186, 0x6021, 1, 8, 0},
    {187, 0x6021, 2, 8, 0},  {188, 0x6021, 3, 5, 0},  {189, 0x6021, 5, 5, 0},  {190, 0x1800, 1, 7, 0},
    {191, 0x1800, 2, 5, 0},
};

constexpr int kParamBoot = 150;
// The first of three consecutive parameters, 147 to 149, that Initialize reads as the device name,
// hardware version and software version.
constexpr int kParamDevice = 147;
constexpr int kParamPdoId = 190;
constexpr int kParamPdoType = 191;
constexpr std::uint32_t kFactoryPdoId = 406;
constexpr std::uint32_t kOptionPdoId = 386;

bool IsText(int type) { return type == kTypeDomain || type == kTypeText; }

// The trace prefix: label, node, hex index, subindex and byte count, each followed by a space.
std::string Head(const char* label, int node, const SdoEntry& e, std::size_t bytes) {
  return std::string(label) + std::to_string(node) + " " +
         platform::FormatHex(static_cast<std::uint64_t>(e.index), 4, true) + " " + std::to_string(e.subindex) + " " +
         std::to_string(bytes) + " ";
}

}  // namespace

std::span<const SdoEntry> TTamrix::Dictionary() { return kTamrixDictionary; }

TTamrix::TTamrix(std::shared_ptr<BusLink> link) : link_(std::move(link)), node_(link_->Nodes().tamrix) {}

// A linear search. A domain entry's byte count is its scale, with negative scales giving 0; every
// other type's count comes from SdoTypeBytes.
std::optional<TTamrix::Found> TTamrix::Find(int param) const {
  for (const SdoEntry& e : kTamrixDictionary) {
    if (e.param != param) continue;
    return Found{e, e.type == kTypeDomain ? static_cast<std::size_t>(std::max(e.scale, 0)) : SdoTypeBytes(e.type)};
  }
  return std::nullopt;
}

// The no-handle check comes first, so a simulated controller without a handle still gives
// kNoLinkStatus. Callers end with any value of 0 or above; -1 means go on to the bus.
int TTamrix::Guard() const {
  if (link_->Handle() == 0) return kNoLinkStatus;
  if (link_->Simulated(services::kSimOvenOrController)) return kSuccessStatus;
  return -1;
}

void TTamrix::Trace(const std::string& text) { link_->Trace(services::kTraceTamrix, text, true); }

// The trace line is written before sending, so a failed transfer still leaves it, and the error
// status repeats it after the bus result.
int TTamrix::Write(int, const std::vector<std::uint8_t>& data, const std::string& label, const Found& f) {
  const std::string trace = Head("SdoWr:  ", node_, f.entry, data.size()) + label;
  Trace(trace);
  std::uint32_t abortCode = 0;
  const int result = ZV_WriteSDO(link_->Handle(), static_cast<std::uint8_t>(node_), 1,
                                 static_cast<std::uint16_t>(f.entry.index), static_cast<std::uint8_t>(f.entry.subindex),
                                 static_cast<std::uint16_t>(data.size()), data.data(), &abortCode);
  if (result != 0) link_->ErrorStatus(-2, "SDO Write " + std::to_string(result) + " " + trace);
  return result;
}

int TTamrix::WriteNumber(int param, double value) {
  if (const int g = Guard(); g >= 0) return g;
  const std::optional<Found> f = Find(param);
  if (!f) return kNotInDictionaryStatus;
  if (IsText(f->entry.type)) return kInvalidTypeStatus;
  // The buffer has the entry's byte count, filled with zeros. Integers are rounded once and then
  // cut to the type's width, so 300 written to a U8 entry sends 44 and -1 written to a U16 entry
  // sends 65535.
  std::vector<std::uint8_t> data(f->bytes, 0);
  const std::int64_t integer = RoundHalfEven(value);
  std::string label;
  switch (f->entry.type) {
    case kTypeBoolean:
      // Any nonzero value, 0.5 included, writes 255; this type is never rounded.
      data[0] = value == 0 ? 0 : 255;
      label = "B8: " + std::to_string(data[0]);
      break;
    case kTypeUnsigned8:
      data[0] = static_cast<std::uint8_t>(integer);
      label = "U8: " + std::to_string(integer);
      break;
    case kTypeUnsigned16:
      cancomm::PutU16(data.data(), static_cast<std::uint16_t>(integer));
      label = "U16: " + std::to_string(integer);
      break;
    case kTypeUnsigned32:
      cancomm::PutU32(data.data(), static_cast<std::uint32_t>(integer));
      label = "U32: " + std::to_string(integer);
      break;
    case kTypeReal32: {
      // The scale is applied before the conversion to float, and NumberOf divides by the same
      // factor, so a read-back returns the caller's units.
      const auto v = static_cast<float>(value * ScaleFactor(f->entry.scale));
      std::memcpy(data.data(), &v, 4);
      label = "S32: " + platform::FormatG(static_cast<double>(v));
      break;
    }
    default:
      return kInvalidTypeStatus;
  }
  return Write(param, data, label, *f);
}

int TTamrix::SendSDO(int param, double value) { return WriteNumber(param, value); }
int TTamrix::SendSDO(int param, int value) { return WriteNumber(param, value); }

// The string's bytes are sent as they are, without a terminating zero.
int TTamrix::SendSDO(int param, const std::string& SendString) {
  return SendBytes(param,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(SendString.data()), SendString.size()));
}

int TTamrix::SendBytes(int param, std::span<const std::uint8_t> bytes) {
  if (const int g = Guard(); g >= 0) return g;
  const std::optional<Found> f = Find(param);
  if (!f) return kNotInDictionaryStatus;
  if (!IsText(f->entry.type)) return kInvalidTypeStatus;
  // The bytes go whole: the dictionary's byte count for type 11 is 0.
  const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  return Write(param, data, f->entry.type == kTypeText ? "String: " : "Dom: ", *f);
}

int TTamrix::Read(int, const Found& f, std::vector<std::uint8_t>& data) {
  data.assign(TModule::kReadCapacity, 0);
  std::uint16_t length = 0;
  std::uint32_t abortCode = 0;
  const int result = ZV_ReadSDO(link_->Handle(), static_cast<std::uint8_t>(node_), 1,
                                static_cast<std::uint16_t>(f.entry.index), static_cast<std::uint8_t>(f.entry.subindex),
                                &length, data.data(), static_cast<std::uint16_t>(data.size()), &abortCode);
  // A failed read shows 0 bytes in the error line and empties data before the bus result is
  // returned.
  if (result != 0) length = 0;
  const std::string trace = Head("SdoRd:  ", node_, f.entry, length);
  if (result != 0) {
    link_->ErrorStatus(-2, "SDO Read " + std::to_string(result) + " " + platform::FormatHex(abortCode, 8, true) + " " + trace);
    data.clear();
    return result;
  }
  // A short answer reads as if the missing bytes were 0.
  std::string label;
  const std::uint8_t* b = data.data();
  switch (f.entry.type) {
    case kTypeBoolean: label = "B8: " + std::to_string(b[0] != 0 ? 1 : 0); break;
    case kTypeUnsigned8: label = "U8: " + std::to_string(b[0]); break;
    case kTypeUnsigned16: label = "U16: " + std::to_string(cancomm::GetU16(b)); break;
    case kTypeUnsigned32: label = "U32: " + std::to_string(cancomm::GetU32(b)); break;
    case kTypeReal32: {
      float v = 0;
      std::memcpy(&v, b, 4);
      label = "S32: " + platform::FormatG(static_cast<double>(v));
      break;
    }
    case kTypeText: label = "String: "; break;
    default: label = "Dom: "; break;
  }
  // Only text entries are cut to the received length. Numeric entries keep the full zeroed buffer,
  // so their fixed-width decode stays inside it.
  if (IsText(f.entry.type)) {
    data.resize(length);
  }
  Trace(trace + label);
  return 0;
}

namespace {

// The number a numeric entry's bytes hold.
double NumberOf(const SdoEntry& e, const std::vector<std::uint8_t>& d) {
  // Any type other than the four integer ones decodes as a 4-byte float divided by the factor
  // WriteNumber multiplies by.
  switch (e.type) {
    case kTypeBoolean: return d[0] != 0 ? 1 : 0;
    case kTypeUnsigned8: return d[0];
    case kTypeUnsigned16: return cancomm::GetU16(d.data());
    case kTypeUnsigned32: return cancomm::GetU32(d.data());
    default: {
      float v = 0;
      std::memcpy(&v, d.data(), 4);
      return static_cast<double>(v) / ScaleFactor(e.scale);
    }
  }
}

}  // namespace

int TTamrix::ReadSDO(int param, double& value) {
  if (const int g = Guard(); g >= 0) return g;
  const std::optional<Found> f = Find(param);
  if (!f) return kNotInDictionaryStatus;
  if (IsText(f->entry.type)) return kInvalidTypeStatus;
  std::vector<std::uint8_t> data;
  const int result = Read(param, *f, data);
  // value is written only on success; on any failure the caller's variable keeps its old contents.
  if (result == 0) value = NumberOf(f->entry, data);
  return result;
}

int TTamrix::ReadSDO(int param, std::uint32_t& value) {
  double number = 0;
  const int result = ReadSDO(param, number);
  // Guard is asked again because, when simulated, the double read returns Guard's status without
  // setting number; this keeps value unchanged instead of storing 0.
  if (result == 0 && Guard() < 0) value = static_cast<std::uint32_t>(RoundHalfEven(number));
  return result;
}

int TTamrix::ReadSDO(int param, int& value) {
  double number = 0;
  const int result = ReadSDO(param, number);
  // Going through uint32 lets a full 32-bit unsigned reading wrap to a negative int: 4294967295
  // reads as -1.
  if (result == 0 && Guard() < 0) value = static_cast<int>(static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundHalfEven(number))));
  return result;
}

int TTamrix::ReadBytes(int param, std::vector<std::uint8_t>& bytes) {
  // A guard status of 0 gives the caller an empty vector; any other guard status leaves bytes
  // untouched.
  if (const int g = Guard(); g >= 0) {
    if (g == 0) bytes.clear();
    return g;
  }
  const std::optional<Found> f = Find(param);
  if (!f) return kNotInDictionaryStatus;
  if (!IsText(f->entry.type)) return kInvalidTypeStatus;
  std::vector<std::uint8_t> data;
  const int result = Read(param, *f, data);
  if (result == 0) bytes = std::move(data);
  return result;
}

int TTamrix::ReadText(int param, std::string& text) {
  std::vector<std::uint8_t> bytes;
  const int result = ReadBytes(param, bytes);
  if (result != 0) return result;
  text.clear();
  const std::optional<Found> f = Find(param);
  // A text entry stops at its first zero byte. A domain entry keeps every byte, zeros included,
  // one char per byte with no decoding.
  for (const std::uint8_t b : bytes) {
    if (f && f->entry.type == kTypeText && b == 0) break;
    text += static_cast<char>(b);
  }
  return 0;
}

// Reads little-endian 16-bit units, stops at a zero unit and drops a trailing odd byte, then
// writes the code points as UTF-8.
std::string Utf16BytesToText(std::span<const std::uint8_t> bytes) {
  std::u32string points;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = static_cast<char32_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) break;
    // A high surrogate followed by a low one within the bytes is joined: D83D then DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = static_cast<char32_t>(bytes[i + 2] | bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        points += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
        continue;
      }
    }
    // A surrogate left unpaired becomes U+FFFD: a lone low one, or a high one without a low one
    // after it.
    points += (unit >= 0xD800 && unit < 0xE000) ? char32_t{0xFFFD} : unit;
  }
  std::string text;
  for (const char32_t c : points) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

int TTamrix::Initialize(int CanId) {
  // The names are set before any check, so a failed connection leaves the versions reading
  // "unknown".
  ModuleName = "Tamrix Controller";
  DeviceName = "Ostrel Tamrix Controller";
  HardwareVersion = SoftwareVersion = "unknown";
  // A simulated controller (or a simulated link) is never asked: its reads would give nothing.
  if (link_->Simulated(services::kSimCanLink) || link_->Simulated(services::kSimOvenOrController)) {
    HardwareVersion = SoftwareVersion = "Simulating";
    return 0;
  }
  const std::string prefix = "Unable to initialize " + ModuleName;
  // Each failure writes a level-2 status line naming its step and returns that step's own status,
  // not a fixed code.
  auto fail = [&](const char* suffix, int status) {
    link_->ErrorStatus(2, prefix + suffix);
    return status;
  };
  if (link_->Handle() == 0) return fail(" (NotInitialized)", kNoLinkStatus);
  // node_ comes from the link's node table in the constructor; from here on every transfer uses
  // the CanId passed in.
  node_ = CanId;
  const auto node = static_cast<std::uint8_t>(node_);
  if (int r = ZV_AddNode(link_->Handle(), node, 401, 0, 500, 3); r != 0) return fail(" (Add Node)", r);
  if (int r = ZV_SearchNode(link_->Handle(), node); r != 0) return fail(" (SearchNode)", r);
  int boot = 0;
  const int bootRead = ReadSDO(kParamBoot, boot);
  // A controller in its boot loader is reported; the connection goes on with the read's status.
  if (bootRead != 0 || boot != 0) return fail(" (InBootState)", bootRead);
  const char* failures[] = {" (DeviceName)", " (HardwareVersion)", " (SoftwareVersion)"};
  std::string* fields[] = {&DeviceName, &HardwareVersion, &SoftwareVersion};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> bytes;
    // The first failed read ends Initialize with that read's status and leaves the later names at
    // "unknown".
    if (int r = ReadBytes(kParamDevice + i, bytes); r != 0) return fail(failures[i], r);
    *fields[i] = Utf16BytesToText(bytes);
  }
  std::uint32_t pdoId = 0;
  // The id is changed only when it reads as the factory value. The two writes' statuses are not
  // checked, and Initialize returns 0 either way.
  if (ReadSDO(kParamPdoId, pdoId) == 0 && pdoId == kFactoryPdoId) {
    SendSDO(kParamPdoId, static_cast<double>(kOptionPdoId));
    SendSDO(kParamPdoType, 255);
  }
  return 0;
}

// Returns the status of reading object 0x6050 on the link's dilution node; the bytes read are
// discarded.
int ProbeDrModule(BusLink& link) {
  std::vector<std::uint8_t> data;
  return link.ReadSDO(link.Nodes().dilution, 0x6050, data, 2);
}

}  // namespace sorbex::bus
