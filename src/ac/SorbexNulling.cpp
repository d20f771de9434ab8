// Nulling the coilset's background with the module's trim coil.
#include "ac/SorbexDictionary.h"
#include "ac/SorbexModule.h"

namespace sorbex::ac {

int TSorbexModule::NullCoil(int nullMode) {
  if (Simulated()) return 0;
  return SendSDO(param::kNullingCommand, nullMode);
}

// Placeholder until the nulling procedures land: no search, the trim as the module has it.
int TSorbexModule::NullSignal(double, double, double, int, double, int& NullStatus, double& TrimRatio,
                              double& TrimPhase, const std::function<bool()>&) {
  NullStatus = 5;
  GetTrimPhase(TrimPhase);
  GetTrimRatio(TrimRatio);
  return 0;
}

}  // namespace sorbex::ac
