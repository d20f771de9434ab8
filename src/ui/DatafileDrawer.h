#pragma once
// One data file drawn into one PNG file: read, axes chosen, rendered, written. The command line,
// the sequence run and the host stand-in's graph view all draw this way.
#include <string>

#include "ui/PlotRenderer.h"

namespace sorbex::ui {

struct DrawResult {
  bool ok = false;
  std::string message;  // why nothing was drawn, in the operator's words
};

// Needs a PlotApplication on the calling thread.
DrawResult DrawDatafile(const std::string& datafile, const std::string& png, const PlotRenderer& renderer = PlotRenderer{});

}  // namespace sorbex::ui
