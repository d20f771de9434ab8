// Configuration files: the first byte picks the variant, the rest is the file's text, read by the
// grammar and then by the coil, motor and oven readers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NullReporter.h"
#include "config/CoilCalibration.h"
#include "config/ConfigFile.h"
#include "config/MotorCalibration.h"
#include "config/OvenCalibration.h"

using namespace sorbex::config;

namespace {

void CheckEntry(double value, const sorbex::tables::TTableXY& table) {
  if (value == NotSetValue) {
    if (table.Count() != 0) std::abort();
  } else if (!std::isfinite(value) || table.Count() < 1) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  NullReporter report;
  ConfigList list;
  const int parsed = ParseConfigText(text, "SORBEXCOIL-F.CFG", list, report);
  if (parsed != kParseOk && parsed != kParseInvalidLine && parsed != kParseUnreadable) std::abort();
  if (parsed == kParseUnreadable && (!list.Empty() || report.messages != 1)) std::abort();
  for (const ConfigEntry& e : list.Entries()) {
    if (e.text.find('=') == std::string::npos || !e.unread) std::abort();
  }

  CoilLoadInput in;
  in.fileName = "SORBEXCOIL-F.CFG";
  in.vantorMode = (data[0] & 1) != 0;
  in.acSimulated = (data[0] & 2) != 0;
  RefuseNonPositiveCoilValues(list, report);
  // One record for every run: it is large, and a load sets every field but SampleOffset.
  static auto* const coil = new TCoilCalibration();
  ReadCoilCalibration(list, in, *coil, report);
  if (!list.TakeUnread().empty()) std::abort();  // the coil reader reported them all
  CheckEntry(coil->Tc1, coil->Tc1Table);
  CheckEntry(coil->Tc2, coil->Tc2Table);
  CheckEntry(coil->Tx1, coil->Tx1Table);
  if (coil->nTrimTables < 0 || coil->nTrimTables > kMaxTrimTables) std::abort();
  if (coil->CalCoilPolarity != 1 && coil->CalCoilPolarity != -1) std::abort();
  if (coil->Shrinkage < 0 || coil->Shrinkage > 100) std::abort();

  // The same text as a module's list and as its file.
  ConfigList file;
  ParseConfigText(text, "MOTOR-F.CFG", file, report);
  ConfigList uploaded;
  ParseConfigText(text, "SROM", uploaded, report);
  TMotorCalibration motor;
  ReadMotorCalibration(uploaded, file, motor);
  TOvenCalibration oven;
  ReadOvenCalibration(uploaded, file, oven);
  CheckUnreadKeys("MOTOR-F.CFG", file, report);
  return 0;
}
