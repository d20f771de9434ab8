/*
 * Turns the oven's process data into host commands. OnPdo, on the bus thread, stores the latest
 * temperature record under the lock. OnPdosRead, after each batch, builds map-data and status
 * commands at most once per send interval, adds a rescan command when one is waiting, and posts
 * them to the UI thread to be sent. The map channel is shared with the UI under the same lock.
 */
#include "bus/OvenPdoEvents.h"

#include <cstring>
#include <vector>

#include "services/BusTimeStamp.h"
#include "cancomm/CanFrame.h"
#include "platform/TextCodec.h"

namespace sorbex::bus {

int HostStatusCode(int statusWord) {
  static constexpr int kCodes[] = {0, 10, 10, 6, 2, 5, 1, 10, 15};
  // Status words outside 0 to 8 give -1, and then no status command is sent.
  return statusWord >= 0 && statusWord <= 8 ? kCodes[statusWord] : -1;
}

OvenPdoEvents::OvenPdoEvents(std::shared_ptr<BusLink> link) : link_(std::move(link)) {}

void OvenPdoEvents::SetMapChannel(std::string channel) {
  std::lock_guard lock(lock_);
  mapChannel_ = std::move(channel);
}

std::string OvenPdoEvents::MapChannel() const {
  std::lock_guard lock(lock_);
  return mapChannel_;
}

OvenTemperatureRecord OvenPdoEvents::Latest() const {
  std::lock_guard lock(lock_);
  return record_;
}

void OvenPdoEvents::OnPdo(int pdo, int length, const std::array<std::uint8_t, 8>& data, double timeStamp) {
  // Only PDO 1 with at least 6 bytes counts: a float in bytes 0 to 3 and a 16-bit status in bytes
  // 4 and 5.
  if (pdo != 1 || length < 6) return;
  float value = 0;
  std::memcpy(&value, data.data(), 4);
  // A NaN or non-positive temperature is dropped, and so is everything while UsingPDOs is off.
  if (!UsingPDOs.load() || !(value > 0)) return;
  std::lock_guard lock(lock_);
  record_ = {timeStamp, value, cancomm::GetU16(&data[4]), services::BusTimeStamp()};
  received_ = true;
}

void OvenPdoEvents::OnPdosRead() {
  if (!received_) return;
  received_ = false;
  const OvenTemperatureRecord latest = Latest();
  std::vector<std::string> commands;
  const double sent = TempSentTime.load();
  // A sent time of 0 sends at once. After that a new record must arrive more than
  // kOvenSendIntervalS after the last send, measured by the arrival stamp taken in OnPdo.
  if (sent == 0 || latest.arrival > sent + kOvenSendIntervalS) {
    commands.push_back("MAPDAT " + MapChannel() + " -1 " + platform::FormatG(latest.value) + " 30;");
    const int code = HostStatusCode(latest.status);
    if (code >= 0) commands.push_back("$RESTAT 1 " + std::to_string(code) + ";");
    TempSentTime.store(latest.arrival);
  }
  // While the status is 6 or 2 the exchange is not reached, so a pending redirect stays set for a
  // later batch.
  if (latest.status != 6 && latest.status != 2 && RedirectReceived.exchange(false)) {
    commands.push_back("$REL_SCAN 1");
  }
  if (commands.empty()) return;
  // The host may take seconds to answer: never here, on the bus thread.
  std::weak_ptr<BusLink> weak = link_;
  // The weak pointer lets a link destroyed before the task runs simply receive nothing.
  link_->PostToUi([weak, commands] {
    auto target = weak.lock();
    if (!target) return;
    std::string reply;
    for (const std::string& command : commands) target->PlatformCommand(command, reply);
  });
}

}  // namespace sorbex::bus
