/*
 * Labels the data-file row for a centring made during a run and appends it.
 */
#include "runs/RunLocateRow.h"

#include "datafile/DatafileRow.h"

namespace sorbex::runs {

int LocateTypeForMethod(int method) {
  switch (method) {
    case 1:
      return 2;
    case 2:
    case 3:
      return 3;
    default:
      // Method 4 and any unknown method keep their own number as the locate type.
      return method;
  }
}

// row is taken by value, so these changes never reach the caller's record. The append's first
// argument is 0 for an interactive record and 1 otherwise. report, when set, gets the status and
// the service's message.
int WriteLocateRow(datafile::DataFileService& files, dc::TVsmMeasurement row, int locateType, const dc::TFields& now,
                   double signalScale, const std::function<void(const std::string&)>& report) {
  row.fMeasureSetup.fMeasureType = 3;
  row.fMeasureSetup.fLocateType = locateType;
  row.fMeasureData.fValid = false;
  row.fMeasureData.fKelvraFields1 = row.fMeasureData.fKelvraFields2 = now;
  row.fMeasureResults.fComment.clear();
  datafile::RowContext context;
  context.layout = files.GetHeaderSettings().layout;
  context.signalScale = signalScale;
  context.sampleCenter = row.fCenter;
  std::string message;
  const int written = files.AppendToDatafile(row.fInteractive ? 0 : 1, "", datafile::DatafileRow(row, context), message);
  if (written != 0 && report) report("Error " + std::to_string(written) + ", " + message);
  return written;
}

}  // namespace sorbex::runs
