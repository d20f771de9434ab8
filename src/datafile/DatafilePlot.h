#pragma once
// What a plot of a data file shows, free of any drawing toolkit: DC rows as moment against field
// (against temperature when the field holds still and the temperature moves), AC rows as χ′ and χ″
// against temperature (against frequency when the temperature holds still). The command line and
// the windows draw it.
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DatafileTable.h"

namespace sorbex::datafile {

struct PlotPoint {
  double x = 0;
  double y = 0;
};

struct PlotSeries {
  std::string name;
  std::vector<PlotPoint> points;  // in row order: a hysteresis loop is a loop, not a sorted curve
};

enum class PlotAxis { Field, Temperature, Frequency };

struct PlotPanel {
  std::string title;
  PlotAxis axis = PlotAxis::Field;
  std::string xLabel;  // with its unit, e.g. "Magnetic Field (Oe)"
  std::string yLabel;
  std::vector<PlotSeries> series;
};

struct DatafilePlot {
  std::string title;               // the file's title, else its name
  std::vector<PlotPanel> panels;   // DC first, then AC; one or both
};

struct PlotResult {
  bool ok = false;
  DatafilePlot plot;
  std::string message;  // why there is no plot, in the operator's words
};

// The column names a plot reads.
const std::vector<std::string>& PlotColumnNames();
// The plot of a table read with PlotColumnNames(); name is how messages call the file.
PlotResult MakeDatafilePlot(const DatafileTable& table, const std::string& name);
// Reads path and makes its plot.
PlotResult LoadDatafilePlot(const std::string& path);
// Where a data file's plot goes by default: beside it, ".dat" (any case) replaced by ".png".
std::string PlotImagePath(const std::string& datafile);

}  // namespace sorbex::datafile
