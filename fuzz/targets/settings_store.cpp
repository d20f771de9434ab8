// The settings store's file: whatever parses is written back whole and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/MemorySettingsStore.h"
#include "platform/TextCodec.h"

using sorbex::platform::FileSettingsStore;
using sorbex::platform::ToUpperAscii;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const FileSettingsStore::Parsed parsed = FileSettingsStore::Parse(text);
  const FileSettingsStore::Parsed again = FileSettingsStore::Parse(FileSettingsStore::Serialize(parsed.entries));
  if (!again.badLines.empty() || again.entries.size() != parsed.entries.size()) std::abort();
  for (std::size_t i = 0; i < parsed.entries.size(); ++i) {
    const auto& a = parsed.entries[i];
    const auto& b = again.entries[i];
    // Keys compare ignoring case: a run of one key is written under its first spelling.
    if (ToUpperAscii(a.key) != ToUpperAscii(b.key) || a.name != b.name || !(a.value == b.value)) std::abort();
  }
  return 0;
}
