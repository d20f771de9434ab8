#pragma once
// The platform controller of the Tamrix family: its own parameter dictionary and typed access for
// the coil thermometry set-up and the platform services, and its identification at connection.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bus/BusLink.h"
#include "bus/TModule.h"

namespace sorbex::bus {

class TTamrix {
 public:
  // Parameter number, object index, subindex, type code, fifth field (0: scale 1).
  static std::span<const SdoEntry> Dictionary();

  explicit TTamrix(std::shared_ptr<BusLink> link);

  std::string DeviceName;
  std::string HardwareVersion;
  std::string SoftwareVersion;
  std::string ModuleName;

  // Results: 0 success (and 0 without bus traffic while the controller is simulated, bit 16), 6 no
  // board, 3 parameter not in the dictionary or of the other kind (a number to a text parameter and
  // back), otherwise the bus's status.
  int SendSDO(int param, double value);
  int SendSDO(int param, int value);
  // Type 12: the text in 8-bit characters; type 11: its bytes as they are.
  int SendSDO(int param, const std::string& SendString);
  int SendBytes(int param, std::span<const std::uint8_t> bytes);
  // A failed or simulated read leaves the value as it was.
  int ReadSDO(int param, int& value);
  int ReadSDO(int param, std::uint32_t& value);
  int ReadSDO(int param, double& value);
  // Type 11 as bytes; type 12 as 8-bit text (type 11 as its bytes).
  int ReadBytes(int param, std::vector<std::uint8_t>& bytes);
  int ReadText(int param, std::string& text);

  int Initialize(int CanId);
  int StartUp() { return 0; }
  int ShutDown() { return 0; }
  int Finalize(bool) { return 0; }

  int Node() const { return node_; }

 private:
  struct Found {
    SdoEntry entry;
    std::size_t bytes;
  };
  std::optional<Found> Find(int param) const;
  int Guard() const;
  int Write(int param, const std::vector<std::uint8_t>& data, const std::string& label, const Found& f);
  int WriteNumber(int param, double value);
  int Read(int param, const Found& f, std::vector<std::uint8_t>& data);
  void Trace(const std::string& text);

  std::shared_ptr<BusLink> link_;
  int node_;
};

// UTF-16LE bytes up to the first zero character (or their end) as UTF-8 text.
std::string Utf16BytesToText(std::span<const std::uint8_t> bytes);

// The dilution-refrigerator module answers a read of 0x6050 sub 2: its status.
int ProbeDrModule(BusLink& link);

}  // namespace sorbex::bus
