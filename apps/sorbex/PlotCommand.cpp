// sorbex plot: draws a data file as a PNG image.
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "PlotDrawing.h"
#include "datafile/DatafilePlot.h"

namespace sorbex::app {
namespace {

struct PlotOptions {
  std::string file;
  std::string out;
};

// The options sit in a shared_ptr so that the callback, run after parsing, still sees the parsed
// values.
void AddPlotCommand(CLI::App& app) {
  auto o = std::make_shared<PlotOptions>();
  CLI::App* plot = app.add_subcommand(
      "plot", "Draw a data file: DC rows as moment against field or temperature, AC rows as χ′ and χ″ against "
              "temperature or frequency");
  plot->add_option("FILE", o->file, "The data file (.dat)")->required()->check(CLI::ExistingFile);
  plot->add_option("--out", o->out, "The PNG file to write (default: beside the data file, same name, .png)");
  plot->callback([o] {
    // Without --out, the image path is derived from the data file's path by PlotImagePath.
    const std::string png = o->out.empty() ? datafile::PlotImagePath(o->file) : o->out;
    std::string message;
    if (!DrawPlot(o->file, png, message)) {
      // stdout is flushed first so that, when both streams go to one place, the error follows any
      // earlier output.
      std::cout.flush();
      std::cerr << "sorbex plot: " << message << "\n";
      throw CLI::RuntimeError(1);
    }
    std::cout << "Plot: " << png << "\n";
  });
}

const Registrar plotRegistrar(AddPlotCommand);

}  // namespace
}  // namespace sorbex::app
