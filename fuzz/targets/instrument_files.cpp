// The virtual instrument's description and sample files: the first byte picks which, the rest is
// the text. A sample file named by a description is looked up in an empty folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sim/instrument/InstrumentDescription.h"
#include "sim/instrument/SampleFile.h"
#include "ScratchFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace vi = sorbex::sim::instrument;
  if ((data[0] & 1) != 0) {
    const vi::SampleFileResult sample = vi::ParseSampleText(text, "sample.ini");
    if (sample.error.empty() == (sample.model == nullptr)) std::abort();
  } else {
    const char* folder = fuzz::ScratchFolder("/tmp/sorbex-fuzz-instrument-XXXXXX");
    const vi::InstrumentDescriptionResult description = vi::ParseInstrumentDescription(text, "instrument.ini", folder);
    if (description.ok != description.error.empty()) std::abort();
  }
  return 0;
}
