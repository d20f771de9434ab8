/*
 * Loads data files into plots and writes them as PNG images, for the plot command, for a host's
 * graph view and for the files a sequence wrote. DrawPlot loads a file and hands the plot to
 * SavePlot, which refuses to write over the data file and checks the plot application before
 * rendering. FilesWrittenBetween compares two listings of written files so that DrawSequencePlots
 * draws only files that are new or gained rows, giving each image a name not yet used in the
 * folder.
 */
#include "PlotDrawing.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>

#include "datafile/DatafileFiles.h"
#include "datafile/DatafilePlot.h"
#include "ui/PlotApplication.h"
#include "ui/PlotRenderer.h"

namespace sorbex::app {

namespace fs = std::filesystem;

namespace {

// Whether a and b name one file; a name that does not exist yet names no existing file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  // A path that does not exist sets ec and gives false, so a new output name is never taken for
  // the data file.
  return fs::equivalent(a, b, ec) && !ec;
}

bool SavePlot(const datafile::DatafilePlot& plot, const std::string& datafile, const std::string& png,
              std::string& message) {
  // A PNG written over the data file would lose the measurement.
  if (SameFile(datafile, png)) {
    message = png + " is the data file itself: choose another name for the plot";
    return false;
  }
  // A non-empty Problem means the application cannot draw, and the save stops there with that
  // reason.
  const ui::PlotApplication application;
  if (!application.Problem().empty()) {
    message = "Unable to draw " + datafile + ": " + application.Problem();
    return false;
  }
  return ui::PlotRenderer{}.SavePng(plot, png, message);
}

}  // namespace

bool DrawPlot(const std::string& datafile, const std::string& png, std::string& message) {
  const datafile::PlotResult plot = datafile::LoadDatafilePlot(datafile);
  if (!plot.ok) {
    message = plot.message;
    return false;
  }
  return SavePlot(plot.plot, datafile, png, message);
}

void InstallGraphView(sim::HostStandIn& host, std::ostream& out) {
  // The drawer keeps out by reference, so the stream must outlive the host's use of it; it returns
  // 0 when the graph was drawn and 1 otherwise.
  host.SetGraphDrawer([&out](const std::string& dataFile) -> std::int32_t {
    const std::string png = datafile::PlotImagePath(dataFile);
    std::string message;
    if (!DrawPlot(dataFile, png, message)) {
      out << "Graph not drawn: " << message << std::endl;
      return 1;
    }
    out << "Graph: " << png << std::endl;
    return 0;
  });
}

bool PreparePlotFolder(const std::string& folder, std::string& message) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success is judged by the folder existing afterwards; the error code only adds to the message.
  if (!fs::is_directory(folder)) {
    message = "--plots: " + folder + " is not a folder that can be made" + (ec ? " (" + ec.message() + ")" : "");
    return false;
  }
  return true;
}

std::vector<std::string> FilesWrittenBetween(const std::vector<datafile::WrittenDatafile>& before,
                                             const std::vector<datafile::WrittenDatafile>& after) {
  std::vector<std::string> files;
  for (const datafile::WrittenDatafile& now : after) {
    const auto earlier = std::find_if(before.begin(), before.end(),
                                      [&](const datafile::WrittenDatafile& b) { return b.path == now.path; });
    // A path absent from before, or one whose rows grew (10 to 14, say), is listed; a path with
    // unchanged rows is not.
    if (earlier == before.end() || earlier->rows < now.rows) files.push_back(now.path);
  }
  return files;
}

bool DrawSequencePlots(const std::vector<std::string>& datafiles, const std::string& folder, std::ostream& out,
                       std::ostream& err) {
  bool ok = true;
  std::set<std::string> taken;
  for (const std::string& datafile : datafiles) {
    const std::string stem = fs::path(datafile).stem().string();
    std::string name = stem + ".png";
    // Files a/x.dat, b/x.dat and c/x.dat give x.png, x-2.png and x-3.png in turn.
    for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ".png";
    taken.insert(name);
    const std::string png = (fs::path(folder) / name).string();
    const datafile::PlotResult plot = datafile::LoadDatafilePlot(datafile);
    // A file with nothing to plot is reported on out and leaves ok true; only a failed save makes
    // the result false.
    if (!plot.ok) {
      out << "No plot: " << plot.message << std::endl;
      continue;
    }
    std::string message;
    if (!SavePlot(plot.plot, datafile, png, message)) {
      err << "Plot failed: " << message << "\n";
      ok = false;
      continue;
    }
    out << "Plot: " << png << std::endl;
  }
  return ok;
}

}  // namespace sorbex::app
