// The data-map file: its lines as the map reader takes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "datafile/DataMap.h"
#include "platform/TextCodec.h"

// The parser never reaches the bus; the map reader's object still names the call.
extern "C" int16_t ZV_ReadSDO(uint16_t, uint8_t, uint8_t, uint16_t, uint8_t, uint16_t*, uint8_t*, uint16_t, uint32_t*) {
  std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const sorbex::datafile::ParsedMap map = sorbex::datafile::ParseDataMap(sorbex::platform::SplitLines(text));
  bool any = false;
  for (const auto& channel : map.channels) any = any || channel.Node != 0;
  if (map.mapping && !any) std::abort();
  return 0;
}
