#pragma once
// Drawing data files from the command line's commands and from the host stand-in's graph view.
#include <iosfwd>
#include <string>
#include <vector>

#include "datafile/DataFileService.h"
#include "sim/host/HostStandIn.h"

namespace sorbex::app {

// Draws datafile into png on this thread; false with the reason in message.
bool DrawPlot(const std::string& datafile, const std::string& png, std::string& message);

// The host's graph view draws the named file beside it (".png") and says where, on out.
void InstallGraphView(sim::HostStandIn& host, std::ostream& out);

// The folder of a sequence's plots: made when missing. False with the reason.
bool PreparePlotFolder(const std::string& folder, std::string& message);
// The files that received rows between two listings of the data-file service.
std::vector<std::string> FilesWrittenBetween(const std::vector<datafile::WrittenDatafile>& before,
                                             const std::vector<datafile::WrittenDatafile>& after);
// Draws each file into folder as "<name>.png" (a second file of the same name gets "<name>-2.png")
// and prints each path. A file with nothing to plot is reported and skipped; false when a plot
// could not be written.
bool DrawSequencePlots(const std::vector<std::string>& datafiles, const std::string& folder, std::ostream& out,
                       std::ostream& err);

}  // namespace sorbex::app
