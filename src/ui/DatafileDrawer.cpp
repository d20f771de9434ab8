/*
 * Loads the data file's plot and hands it to the renderer; a load failure returns the loader's
 * message with ok false and writes no file.
 */
#include "ui/DatafileDrawer.h"

namespace sorbex::ui {

DrawResult DrawDatafile(const std::string& datafile, const std::string& png, const PlotRenderer& renderer) {
  DrawResult result;
  const datafile::PlotResult plot = datafile::LoadDatafilePlot(datafile);
  if (!plot.ok) {
    result.message = plot.message;
    return result;
  }
  result.ok = renderer.SavePng(plot.plot, png, result.message);
  return result;
}

}  // namespace sorbex::ui
