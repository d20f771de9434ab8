/*
 * Carries the host's temperature command and read-back to the sample oven in one of two ways,
 * chosen by the kelvra flag at construction. With the flag set, it sends a text TEMP command
 * through the platform and reads the mapped channel and the platform's status back. Otherwise it
 * calls the host object's own SetTemperature and GetTemperature. On Kelvra, SetTemperature records
 * the platform's release-scan count, and WaitEnded compares against it, so SetTemperature must
 * come first. OvenStateWord and HostStatusWord turn codes into words.
 */
#include "OvenHostView.h"

#include "platform/TextCodec.h"
#include "sim/platform/StatusWords.h"

namespace sorbex::app {

OvenHostView::OvenHostView(MeasureHost& host, bool kelvra, int mapChannel)
    : host_(host), kelvra_(kelvra), mapChannel_(mapChannel) {}

bool OvenHostView::Redirected() const {
  return kelvra_ ? host_.Platform().TemperatureRedirected() : host_.HostObject().TemperatureRedirected();
}

std::string OvenHostView::SetTemperature(double kelvin, double ratePerMin) {
  // Not redirected, the host would set its own platform's temperature instead of the oven's.
  if (!Redirected()) return "the host's temperature commands do not reach the oven";
  if (kelvra_) {
    // The count is taken before the command, so a release that happened earlier does not end the
    // next wait.
    releasesBefore_ = host_.Platform().RelScanCount();
    const sim::ControllerReply reply = host_.Platform().Command(
        "TEMP " + platform::FormatG(kelvin) + " " + platform::FormatG(ratePerMin) + " 0;");
    return reply.failed ? "the host refused it: " + reply.errorText : std::string();
  }
  std::int32_t approach = 0;
  if (host_.HostObject().SetTemperature(kelvin, ratePerMin, approach) != 0) {
    return "the oven refused it (" + host_.Context().logs->statusLine.Label().text + ")";
  }
  return {};
}

HostReading OvenHostView::Read() const {
  HostReading r;
  // The redirection is checked here directly: on Kelvra without redirection, the reading falls
  // through to the host object's GetTemperature below.
  if (kelvra_ && host_.Platform().TemperatureRedirected()) {
    // What the option has mapped for the host: the channel's value and the temperature status.
    const auto channels = host_.Platform().MappedChannels();
    const auto it = channels.find(mapChannel_);
    const auto status = platform::ParseDouble(host_.Platform().Restat(1));
    // A missing channel or an unparsable status returns with read false and both values 0.
    if (it == channels.end() || !status) return r;
    r.read = true;
    r.kelvin = it->second;
    r.status = static_cast<std::int32_t>(*status);
    return r;
  }
  r.read = host_.HostObject().GetTemperature(r.kelvin, r.status) == 0;
  return r;
}

bool OvenHostView::WaitEnded(const HostReading& reading) const {
  // On Kelvra the reading argument is ignored; only a later release counts.
  if (kelvra_) return host_.Platform().RelScanCount() > releasesBefore_;
  // For the other families the wait ends only on status 1, and only while the commands are still
  // redirected.
  return Redirected() && reading.read && reading.status == 1;
}

std::string OvenStateWord(int state) {
  switch (state) {
    case 0: return "Invalid";
    case 1: return "Unplugged";
    case 2: return "Standby";
    case 3: return "Ramping";
    case 4: return "Tracking";
    case 5: return "Near";
    case 6: return "Stable";
    case 7: return "Heater test";
    case 8: return "Error";
    case 9: return "Settled";
    // Codes outside 0 to 9 come back with their number, for example "State 12".
    default: return "State " + std::to_string(state);
  }
}

std::string HostStatusWord(std::int32_t status) { return sim::TemperatureStatusWord(status); }

}  // namespace sorbex::app
