/*
 * Wraps the option's bus link as an SDO reader; each call clears bytes first, so every failed read
 * leaves them empty.
 */
#include "datafile/ModuleChannelReader.h"

namespace sorbex::datafile {

SdoReader ModuleChannelReader(std::weak_ptr<bus::BusLink> link) {
  return [link = std::move(link)](int node, int index, int subIndex, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Node 1 to 127, a 16-bit index and an 8-bit subindex; outside these the casts below would
    // wrap.
    if (node < 1 || node > 127 || index < 0 || index > 0xFFFF || subIndex < 0 || subIndex > 0xFF) return false;
    const std::shared_ptr<bus::BusLink> target = link.lock();
    if (!target) return false;
    // The widest value a map renders is 244 bytes of text.
    constexpr std::size_t kCapacity = 255;
    return target->ReadSDO(node, static_cast<std::uint16_t>(index), bytes, static_cast<std::uint8_t>(subIndex),
                           kCapacity) == 0;
  };
}

}  // namespace sorbex::datafile
