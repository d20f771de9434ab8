/*
 * Renders a DatafilePlot to an image and to a PNG file. Render makes one scene and chart per panel
 * and fills the chart with BuildChart, which adds one line series per data series and axes that
 * Axis sizes over the points' range. It then paints that scene into the panel's strip of a single
 * image. SavePng encodes the image in memory before it touches the file.
 */
#include "ui/PlotRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>

#include "datafile/DatafileFiles.h"

namespace sorbex::ui {

namespace {

// There are ten colours, so a panel's eleventh series reuses the first.
constexpr std::array<QRgb, 10> kPalette = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                           0x8c564b, 0x17becf, 0xe377c2, 0x7f7f7f, 0xbcbd22};

// The range starts inverted, so low > high after no call to Take marks an empty range.
struct Range {
  double low = INFINITY;
  double high = -INFINITY;

  void Take(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

// A margin around the points (markers at the ends stay whole), some room around points that all
// sit on one value, and ticks at 1, 2 or 5 times a power of ten, about six of them.
QValueAxis* Axis(const std::string& title, Range range) {
  const double span = range.high - range.low;
  // For example, points from 0 to 100 get a pad of 4, giving -4 to 104. Points all at 5 give 4.5
  // to 5.5, and points all at 0 give -1 to 1.
  const double pad = span > 0 ? span * 0.04 : (range.low != 0 ? std::fabs(range.low) * 0.1 : 1.0);
  const double low = range.low - pad;
  const double high = range.high + pad;
  auto* axis = new QValueAxis;
  axis->setTitleText(QString::fromStdString(title));
  axis->setLabelFormat("%g");
  axis->setRange(low, high);
  // For -4 to 104, rough is 18 and power is 10. 2×10 is the first step not below 18, so ticks fall
  // every 20 from the anchor 0.
  const double rough = (high - low) / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  // This step is kept when rough exceeds five times its power; for example, a rough of 60 gives a
  // step of 100.
  double step = 10 * power;
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * power >= rough) {
      step = m * power;
      break;
    }
  }
  // Values near the ends of the doubles overflow the span: Qt's own ticks then.
  if (std::isfinite(step) && step > 0 && std::isfinite(low / step)) {
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(std::ceil(low / step) * step);
    axis->setTickInterval(step);
  }
  return axis;
}

void BuildChart(QChart& chart, const std::string& title, const datafile::PlotPanel& panel) {
  chart.setAnimationOptions(QChart::NoAnimation);
  chart.setBackgroundRoundness(0);
  chart.setBackgroundBrush(PlotRenderer::Background());
  chart.setTitle(QString::fromStdString(title + ": " + panel.title));
  QFont titleFont = chart.titleFont();
  titleFont.setPointSize(13);
  titleFont.setBold(true);
  chart.setTitleFont(titleFont);
  chart.legend()->setAlignment(Qt::AlignBottom);

  Range x;
  Range y;
  std::vector<QLineSeries*> lines;
  for (std::size_t n = 0; n < panel.series.size(); ++n) {
    const datafile::PlotSeries& s = panel.series[n];
    auto* line = new QLineSeries;
    line->setName(QString::fromStdString(s.name));
    QPen pen(PlotRenderer::SeriesColour(n));
    pen.setWidthF(2.0);
    line->setPen(pen);
    line->setPointsVisible(true);
    line->setMarkerSize(6);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(s.points.size()));
    for (const datafile::PlotPoint& p : s.points) {
      points.append(QPointF(p.x, p.y));
      x.Take(p.x);
      y.Take(p.y);
    }
    line->append(points);
    chart.addSeries(line);
    lines.push_back(line);
  }
  // A panel with no points gets a 0 to 1 range, which the padding widens to -0.04 to 1.04.
  if (x.low > x.high) x = Range{0, 1};
  if (y.low > y.high) y = Range{0, 1};
  QValueAxis* xAxis = Axis(panel.xLabel, x);
  QValueAxis* yAxis = Axis(panel.yLabel, y);
  chart.addAxis(xAxis, Qt::AlignBottom);
  chart.addAxis(yAxis, Qt::AlignLeft);
  // Series are attached only after both axes have been added to the chart.
  for (QLineSeries* line : lines) {
    line->attachAxis(xAxis);
    line->attachAxis(yAxis);
  }
}

}  // namespace

QColor PlotRenderer::SeriesColour(std::size_t n) { return QColor(kPalette[n % kPalette.size()]); }

QImage PlotRenderer::Render(const datafile::DatafilePlot& plot) const {
  // The image is at least one panel high, so a plot with no panels still yields a blank white
  // image.
  const int panels = std::max<int>(1, static_cast<int>(plot.panels.size()));
  QImage image(size_.width, size_.panelHeight * panels, QImage::Format_RGB32);
  image.fill(Background());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF source(0, 0, size_.width, size_.panelHeight);
  for (std::size_t i = 0; i < plot.panels.size(); ++i) {
    // Each panel gets its own scene, destroyed with its chart at the end of the iteration; only
    // the painter and the image persist.
    QGraphicsScene scene(source);
    auto* chart = new QChart;  // the scene owns it
    BuildChart(*chart, plot.title, plot.panels[i]);
    scene.addItem(chart);
    chart->setGeometry(source);
    // The chart lays itself out on posted requests; a drawing with no event loop delivers them now.
    QCoreApplication::sendPostedEvents();
    chart->layout()->activate();
    // Panel i is painted into the strip that starts i × panelHeight from the top.
    const QRectF target(0, static_cast<double>(i) * size_.panelHeight, size_.width, size_.panelHeight);
    scene.render(&painter, target, source);
  }
  painter.end();
  return image;
}

bool PlotRenderer::SavePng(const datafile::DatafilePlot& plot, const std::string& path, std::string& message) const {
  // The message is cleared first, so a true return leaves it empty.
  message.clear();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // Encoding into memory first means an encoding failure leaves any existing file at path
  // untouched.
  if (!Render(plot).save(&buffer, "PNG")) {
    message = "Unable to encode the plot of " + path + " as PNG";
    return false;
  }
  // Written whole beside the old file and renamed over it: a reader never sees half an image.
  if (const int rc = datafile::ReplaceFileContent(path, bytes.toStdString()); rc != 0) {
    message = datafile::FileErrorText(path, rc);
    return false;
  }
  return true;
}

}  // namespace sorbex::ui
