// The data-file header as the option reads it back from a file it did not write.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "datafile/DatafileFiles.h"

namespace {

// Plain storage: the exit handler that removes the folder runs after static strings are destroyed.
char folder[] = "/dev/shm/sorbex-fuzz-header-XXXXXX";

const std::string& File() {
  static const std::string file = [] {
    if (::mkdtemp(folder) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(folder); });
    return std::string(folder) + "/read.dat";
  }();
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
