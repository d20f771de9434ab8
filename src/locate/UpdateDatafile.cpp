/*
 * Builds one data-file row for a centring and appends it to the current data file. The locate
 * record is taken from the context, its moment, duration, chamber temperature, measurement number
 * and status are overwritten with NotSetValue, and the row is kept in the locate state before it
 * is written.
 */
#include "locate/UpdateDatafile.h"

#include "config/NotSetValue.h"
#include "datafile/DatafileRow.h"
#include "dc/VsmMeasurement.h"
#include "locate/BuildLocateRow.h"

namespace sorbex::locate {

namespace {
constexpr int kRunRecentring = 7;
}  // namespace

void UpdateDatafile(const LocateContext& ctx, int locateType, double location) {
  // Without data files nothing is built, so the state's last data row is left as it was.
  if (ctx.datafiles == nullptr) return;
  // A locateType of 7 gives record kind 2; any other value, including 0, gives 3.
  dc::TVsmMeasurement m = LocateRecord(ctx, locateType == kRunRecentring ? 2 : 3, location);
  auto& data = m.fMeasureData;
  data.fChamberTemp = config::NotSetValue;
  data.measurementNumber = static_cast<std::int32_t>(config::NotSetValue);
  m.fMeasureSetup.fDuration = config::NotSetValue;
  auto& results = m.fMeasureResults;
  results.fMoment = results.fMomentQ = results.fMStdDev = config::NotSetValue;
  results.fMeasureStatus = static_cast<std::int32_t>(config::NotSetValue);
  const std::string row = datafile::DatafileRow(m, LocateRowContext(ctx, location));
  // The row is stored before the append, so it is kept even when the file cannot be written.
  if (ctx.state != nullptr) ctx.state->SetLastDataRow(row);
  std::string message;
  // A failed append is reported only when logs are present; the error text goes on a second line.
  if (const int written = ctx.datafiles->AppendToDatafile(0, "", row, message); written != 0 && ctx.logs != nullptr) {
    ctx.logs->statusLine.Report(1, "Unable to open datafile (Locate): " + ctx.datafiles->CurrentDatafile());
    ctx.logs->statusLine.Report(1, "Error " + std::to_string(written) + ", " + message);
  }
}

}  // namespace sorbex::locate
