#pragma once
// The oven's process data until there is an oven driver to receive them: the latest temperature
// record, and the temperature and status handed on to the host. The oven object fills the fields
// it owns (UsingPDOs, OvenAlive, RedirectReceived, the map channel).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "bus/BusLink.h"
#include "bus/NodeEvents.h"

namespace sorbex::bus {

// The latest oven process data. Times are bus seconds (CanTimeStamp).
struct OvenTemperatureRecord {
  double timeStamp = 0;
  float value = 0;
  int status = 0;
  double arrival = 0;
};

// The host status code of an oven status word 0 to 8; -1 for a larger word (no "$RESTAT" is sent).
int HostStatusCode(int statusWord);
// How long after a temperature was handed to the host the next one may follow, in seconds.
inline constexpr double kOvenSendIntervalS = 0.5;

class OvenPdoEvents final : public NodeEvents {
 public:
  explicit OvenPdoEvents(std::shared_ptr<BusLink> link);

  std::atomic<bool> UsingPDOs{false};
  std::atomic<bool> OvenAlive{false};
  std::atomic<bool> RedirectReceived{false};
  // When the temperature was last handed to the host, in bus seconds; 0 = never.
  std::atomic<double> TempSentTime{0};

  void SetMapChannel(std::string channel);
  std::string MapChannel() const;
  OvenTemperatureRecord Latest() const;

  void OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) override;
  // The host commands of the latest record, posted to the user-interface thread.
  void OnPdosRead() override;

 private:
  const std::shared_ptr<BusLink> link_;
  mutable std::mutex lock_;
  std::string mapChannel_;
  OvenTemperatureRecord record_;
  bool received_ = false;  // callback thread only
};

}  // namespace sorbex::bus
