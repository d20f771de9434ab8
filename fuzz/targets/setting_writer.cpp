// The settings writer: key, value and the file's old text, separated by zero bytes. Whatever it
// accepts lands in the file as one line of the key, "=" and the value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "NullReporter.h"
#include "config/ConfigFile.h"
#include "config/SettingWriter.h"
#include "platform/TextCodec.h"
#include "ScratchFolder.h"

using namespace sorbex::config;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
  if (second == std::string::npos) return 0;
  const std::string key = input.substr(0, first);
  const std::string value = input.substr(first + 1, second - first - 1);
  // In memory: every accepted write is flushed to the disk.
  const std::string file = std::string(fuzz::ScratchFolder("/dev/shm/sorbex-fuzz-writer-XXXXXX")) + "/sorbexII.ini";
  std::filesystem::remove(file);
  std::ofstream(file, std::ios::binary) << input.substr(second + 1);
  NullReporter report;
  if (WriteSetting(file, key, value, report) != kWriteOk) {
    if (report.messages == 0) std::abort();  // every refusal is reported
    return 0;
  }
  std::string text;
  if (!ReadTextFile(file, text)) std::abort();
  const std::string line = sorbex::platform::Trim(key) + "=" + value;
  for (const std::string& l : sorbex::platform::SplitLines(text)) {
    if (l == line) return 0;
  }
  std::abort();
}
