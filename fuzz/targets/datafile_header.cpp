// The data-file header as the option reads it back from a file it did not write.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/DatafileFiles.h"
#include "ScratchFolder.h"

namespace {

// In memory, like the other file targets.
const std::string& File() {
  static const std::string file = std::string(fuzz::ScratchFolder("/dev/shm/sorbex-fuzz-header-XXXXXX")) + "/read.dat";
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(File(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
  sorbex::datafile::DatafileHeaderValues values;
  if (sorbex::datafile::ReadDatafileHeader(File(), values) == 0) {
    if (values.momentUnits && *values.momentUnits != 0 && *values.momentUnits != 1) std::abort();
  }
  return 0;
}
