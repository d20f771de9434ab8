#pragma once
// Draws a data file's plot into an image: one chart per panel, stacked top to bottom, with the
// title, axis labels with their units and a legend. Needs a PlotApplication on the calling thread.
#include <QColor>
#include <QImage>
#include <cstddef>
#include <string>

#include "datafile/DatafilePlot.h"

namespace sorbex::ui {

struct PlotImageSize {
  int width = 1000;
  int panelHeight = 650;
};

class PlotRenderer {
 public:
  explicit PlotRenderer(PlotImageSize size = {}) : size_(size) {}

  QImage Render(const datafile::DatafilePlot& plot) const;
  // Renders and writes a PNG file in place of any file of that name. False with the reason.
  bool SavePng(const datafile::DatafilePlot& plot, const std::string& path, std::string& message) const;

  // The colour of a panel's n-th series, and of the background.
  static QColor SeriesColour(std::size_t n);
  static QColor Background() { return QColor(Qt::white); }

 private:
  PlotImageSize size_;
};

}  // namespace sorbex::ui
