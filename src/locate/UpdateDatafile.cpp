#include "locate/UpdateDatafile.h"

#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "dc/PlatformFields.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::locate {

namespace {
constexpr int kRunRecentring = 7;
}  // namespace

void UpdateDatafile(const LocateContext& ctx, int locateType, double location) {
  if (ctx.datafiles == nullptr) return;
  services::PlatformSnapshot snapshot;
  if (ctx.platform != nullptr) ctx.platform->GetSystemData(snapshot);
  const dc::TFields fields = dc::FieldsOf(snapshot);
  dc::TVsmMeasurement m;
  auto& data = m.fMeasureData;
  data.fKelvraFields1 = fields;
  data.fKelvraSysPres = ctx.platform != nullptr ? ctx.platform->ReadPressure() : config::NotSetValue;
  data.fValid = true;
  data.fTime = fields[0];
  const double oven = ctx.ovenTemperature ? ctx.ovenTemperature() : config::NotSetValue;
  data.fTemperature = oven != config::NotSetValue ? oven : fields[2];
  data.fField = fields[3];
  data.fPosition = location;
  data.fChamberTemp = config::NotSetValue;
  data.measurementNumber = static_cast<std::int32_t>(config::NotSetValue);
  m.fCenter = location;
  m.fMeasureSetup.fMeasureType = 3;
  m.fMeasureSetup.fLocateType = locateType == kRunRecentring ? 2 : 3;
  m.fMeasureSetup.fDuration = config::NotSetValue;
  auto& results = m.fMeasureResults;
  results.fMoment = results.fMomentQ = results.fMStdDev = config::NotSetValue;
  results.fMeasureStatus = static_cast<std::int32_t>(config::NotSetValue);
  datafile::RowContext context;
  context.layout = ctx.datafiles->GetHeaderSettings().layout;
  if (const auto module = ctx.acModule ? ctx.acModule() : nullptr) context.signalScale = module->SignalScale;
  context.sampleCenter = location;
  const std::string row = datafile::DatafileRow(m, context);
  if (ctx.state != nullptr) ctx.state->SetLastDataRow(row);
  std::string message;
  if (const int written = ctx.datafiles->AppendToDatafile(0, "", row, message); written != 0 && ctx.logs != nullptr) {
    ctx.logs->statusLine.Report(1, "Unable to open datafile (Locate): " + ctx.datafiles->CurrentDatafile());
    ctx.logs->statusLine.Report(1, "Error " + std::to_string(written) + ", " + message);
  }
}

}  // namespace sorbex::locate
