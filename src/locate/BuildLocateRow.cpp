/*
 * Turns the platform's present readings into a locate record with the centre as its position, then
 * formats that record as a data row and keeps it as the pending locate row. LocateRecord fills the
 * measurement, and LocateRowContext supplies the data file's layout, the module's signal scale and
 * the centre. BuildLocateRow joins the two and collapses the record's min/max ranges onto its
 * single reading.
 */
#include "locate/BuildLocateRow.h"

#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "dc/PlatformFields.h"
#include "dc/VsmMeasurement.h"

namespace sorbex::locate {

dc::TVsmMeasurement LocateRecord(const LocateContext& ctx, int locateType, double position) {
  services::PlatformSnapshot snapshot;
  if (ctx.platform != nullptr) ctx.platform->GetSystemData(snapshot);
  const dc::TFields fields = dc::FieldsOf(snapshot);
  dc::TVsmMeasurement m;
  auto& data = m.fMeasureData;
  data.fKelvraFields1 = fields;
  // Without a platform, the pressure is NotSetValue and the fields come from a snapshot that was
  // never filled.
  data.fKelvraSysPres = ctx.platform != nullptr ? ctx.platform->ReadPressure() : config::NotSetValue;
  data.fValid = true;
  data.fTime = fields[0];
  const double oven = ctx.ovenTemperature ? ctx.ovenTemperature() : config::NotSetValue;
  // The active oven's reading replaces the platform's temperature field; fields[2] is used only
  // when there is no oven callback or the oven answers NotSetValue.
  data.fTemperature = oven != config::NotSetValue ? oven : fields[2];
  data.fField = fields[3];
  m.fMeasureSetup.fMeasureType = 3;
  m.fMeasureSetup.fLocateType = locateType;
  data.fPosition = position;
  m.fCenter = position;
  return m;
}

datafile::RowContext LocateRowContext(const LocateContext& ctx, double centre) {
  datafile::RowContext context;
  if (ctx.datafiles != nullptr) context.layout = ctx.datafiles->GetHeaderSettings().layout;
  if (const auto module = ctx.acModule ? ctx.acModule() : nullptr) context.signalScale = module->SignalScale;
  context.sampleCenter = centre;
  return context;
}

LocateRow BuildLocateRow(const LocateContext& ctx, int locateType, double centre, bool withChamberTemperature) {
  dc::TVsmMeasurement m = LocateRecord(ctx, locateType, centre);
  auto& data = m.fMeasureData;
  // A locate row holds one reading, so each minimum and maximum equals the value itself.
  data.fMinTemperature = data.fMaxTemperature = data.fTemperature;
  data.fMinField = data.fMaxField = data.fField;
  data.measurementNumber = 1;
  if (withChamberTemperature && ctx.platform != nullptr) {
    double chamber = 0;
    std::int32_t status = 0;
    // A nonzero status from the read leaves fChamberTemp as LocateRecord left it.
    if (ctx.platform->ReadPlatformTemperature(chamber, status) == 0) data.fChamberTemp = chamber;
  }
  LocateRow row;
  row.text = datafile::DatafileRow(m, LocateRowContext(ctx, centre));
  row.temperature = data.fTemperature;
  row.field = data.fField;
  if (ctx.state != nullptr) ctx.state->SetPendingLocateRow(row.text);
  return row;
}

}  // namespace sorbex::locate
